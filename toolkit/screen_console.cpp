#include "toolkit/screen_console.h"

#include "toolkit/screen.h"
#include "toolkit/winkit.h"

namespace {

constexpr ScreenAttr kConsoleAttr = 0x07;

void ScrollUp() {
  const int rows = ScreenRows();
  PasteScreenCells(0, CopyScreenCells(kScreenColumns, (rows - 1) * kScreenColumns));
  BlankArea(1, rows, kScreenColumns, rows, kConsoleAttr & 0x0F, kConsoleAttr >> 4);
}

}  // namespace

void ScreenConsole::Write(std::string_view text) {
  since_clear_.append(text);
  int column, row, top, bottom;
  WinCursorRead(&column, &row, &top, &bottom);
  const int rows = ScreenRows();
  auto next_row = [&] {
    if (row < rows)
      ++row;
    else
      ScrollUp();
  };
  for (char c : text) {
    switch (c) {
      case '\n': column = 1; next_row(); break;
      case '\r': column = 1; break;
      case '\b': if (column > 1) --column; break;
      case '\a':
        if (Display* display = ScreenDisplay()) display->Bell();
        break;
      default:
        PutAttrText(column, row, kConsoleAttr, std::string_view(&c, 1));
        if (++column > kScreenColumns) {
          column = 1;
          next_row();
        }
    }
  }
  WinCursorGoto(column, row);
  ScreenFlush();
}

void ScreenConsole::Clear() {
  since_clear_.clear();
  BlankArea(1, 1, kScreenColumns, ScreenRows(), kConsoleAttr & 0x0F, kConsoleAttr >> 4);
  WinCursorGoto(1, 1);
  ScreenFlush();
}

std::string ScreenConsole::TextSinceClear() const {
  if (since_clear_.empty() || since_clear_.back() == '\n') return since_clear_;
  return since_clear_ + "\n";
}
