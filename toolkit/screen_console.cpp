/*
 * Turns console text into screen cells and keeps, beside them, the text each cell stands for on
 * the normal terminal. Both kinds of write run through one loop that starts at the screen's shared
 * cursor, fills the cell buffer and rows_ together, and stores the cursor and flushes once at the
 * end. A row's key in rows_ is its screen row plus scrolled_, so text keeps its key when the
 * screen moves up.
 */
#include "toolkit/screen_console.h"

#include "platform/cp437.h"
#include "platform/escaped_text.h"
#include "toolkit/screen.h"

namespace {

constexpr ScreenAttr kConsoleAttr = 0x07;

void ScrollUp() {
  const int rows = ScreenRows();
  // Row 2 and those below are copied to offset 0 with their colours: with 25 rows, 1920 cells from
  // offset 80. The last row keeps its old cells until it is blanked.
  PasteScreenCells(0, CopyScreenCells(kScreenColumns, (rows - 1) * kScreenColumns));
  BlankArea(1, rows, kScreenColumns, rows, kConsoleAttr & 0x0F, kConsoleAttr >> 4);
}

}  // namespace

void ScreenConsole::Put(int column, int row, std::string_view printed) {
  std::vector<std::string>& cells = rows_[scrolled_ + row];
  if (printed.empty()) return;  // the row counts as written, with nothing in it
  if (cells.size() < static_cast<size_t>(column)) cells.resize(static_cast<size_t>(column), " ");
  cells[static_cast<size_t>(column - 1)] = printed;
}

void ScreenConsole::Write(std::string_view text) { WriteCells(text, false); }

void ScreenConsole::WriteFileName(std::string_view name) { WriteCells(name, true); }

void ScreenConsole::WriteCells(std::string_view text, bool file_name) {
  int column, row;
  ScreenCursorAt(&column, &row);
  const int rows = ScreenRows();
  auto next_row = [&] {
    if (row < rows) {
      ++row;
    } else {
      ScrollUp();
      // The cursor stays on the last row, so the count moves the key on: with 25 rows, the first
      // scroll leads from key 25 to 26.
      ++scrolled_;
    }
  };
  auto put_cell = [&](char shown, std::string_view printed) {
    PutAttrText(column, row, kConsoleAttr, std::string_view(&shown, 1));
    Put(column, row, printed);
    if (++column > kScreenColumns) {
      column = 1;
      next_row();
    }
  };
  while (!text.empty()) {
    if (file_name) {
      const std::string_view character = text.substr(0, DecodeUtf8Char(text).Length);
      put_cell(Utf8ToCp437(character)[0], EscapedText(character));
      text.remove_prefix(character.size());
      continue;
    }
    const char c = text.front();
    text.remove_prefix(1);
    switch (c) {
      case '\n': Put(column, row, {}); column = 1; next_row(); break;
      case '\r': column = 1; break;
      case '\b': if (column > 1) --column; break;
      case '\a':
        if (Display* display = ScreenDisplay()) display->Bell();
        break;
      default: {
        const std::string_view byte(&c, 1);
        // Printed raw on a terminal without UTF-8, where bytes 0x80-0x9F are C1 controls.
        put_cell(c, utf8_terminal_ ? Cp437ToUtf8(byte) : EscapedHighControls(byte));
      }
    }
  }
  MoveScreenCursor(column, row);
  ScreenFlush();
}

void ScreenConsole::Clear() {
  rows_.clear();
  scrolled_ = 0;
  BlankArea(1, 1, kScreenColumns, ScreenRows(), kConsoleAttr & 0x0F, kConsoleAttr >> 4);
  MoveScreenCursor(1, 1);
  ScreenFlush();
}

std::string ScreenConsole::TextSinceClear() const {
  std::string text;
  if (rows_.empty()) return text;
  int next = rows_.begin()->first;
  for (const auto& [row, cells] : rows_) {
    // Fills the gap since the row before: after row 2 next is 3, so row 5 first gets two empty
    // lines.
    text.append(static_cast<size_t>(row - next), '\n');
    size_t end = cells.size();
    while (end > 0 && cells[end - 1] == " ") --end;
    for (size_t i = 0; i < end; ++i) text += cells[i];
    text += '\n';
    next = row + 1;
  }
  return text;
}
