#include "toolkit/screen_console.h"

#include "toolkit/screen.h"

namespace {

constexpr ScreenAttr kConsoleAttr = 0x07;

void ScrollUp() {
  const int rows = ScreenRows();
  PasteScreenCells(0, CopyScreenCells(kScreenColumns, (rows - 1) * kScreenColumns));
  BlankArea(1, rows, kScreenColumns, rows, kConsoleAttr & 0x0F, kConsoleAttr >> 4);
}

}  // namespace

void ScreenConsole::Put(int column, int row, char c) {
  std::string& line = rows_[scrolled_ + row];
  if (c == '\n') return;  // the row counts as written, with nothing in it
  if (line.size() < static_cast<size_t>(column)) line.resize(static_cast<size_t>(column), ' ');
  line[static_cast<size_t>(column - 1)] = c;
}

void ScreenConsole::Write(std::string_view text) {
  int column, row;
  ScreenCursorAt(&column, &row);
  const int rows = ScreenRows();
  auto next_row = [&] {
    if (row < rows) {
      ++row;
    } else {
      ScrollUp();
      ++scrolled_;
    }
  };
  for (char c : text) {
    switch (c) {
      case '\n': Put(column, row, c); column = 1; next_row(); break;
      case '\r': column = 1; break;
      case '\b': if (column > 1) --column; break;
      case '\a':
        if (Display* display = ScreenDisplay()) display->Bell();
        break;
      default:
        PutAttrText(column, row, kConsoleAttr, std::string_view(&c, 1));
        Put(column, row, c);
        if (++column > kScreenColumns) {
          column = 1;
          next_row();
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
  for (const auto& [row, line] : rows_) {
    text.append(static_cast<size_t>(row - next), '\n');
    const size_t end = line.find_last_not_of(' ');
    if (end != std::string::npos) text.append(line, 0, end + 1);
    text += '\n';
    next = row + 1;
  }
  return text;
}
