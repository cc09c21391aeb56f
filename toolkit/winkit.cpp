#include "toolkit/winkit.h"

#include <algorithm>
#include <string>

int WinScreenRows = 25;
uint8_t WinShadowAttr = 0x08;

namespace {

// The cursor's shape; where it stands is the screen's text cursor, which the console moves too.
struct CursorShapeLines {
  int Top = 6, Bottom = 7;  // the underline cursor of a colour text mode
};

CursorShapeLines cursor;

constexpr int kHiddenBit = 0x20;

// The top scan line alone tells the shapes apart (and carries the hidden bit).
CursorShape ShapeOf(int top) {
  if (top & kHiddenBit) return CursorShape::kHidden;
  if (top >= 6) return CursorShape::kLine;
  if (top >= 3) return CursorShape::kHalf;
  return CursorShape::kBlock;
}

void ShowCursorAt(int column, int row) { SetScreenCursor(column, row, ShapeOf(cursor.Top)); }

}  // namespace

void WinStart() {
  WinScreenRows = std::min(ScreenRows(), 255);
  WinShadowAttr = 0x08;
  cursor = CursorShapeLines{};
  ShowCursorAt(1, 1);
}

void WinCursorGoto(int column, int row) { ShowCursorAt(column, row); }

void WinCursorRead(int* column, int* row, int* top, int* bottom) {
  ScreenCursorAt(column, row);
  *top = cursor.Top;
  *bottom = cursor.Bottom;
}


void WinCursorShape(int top, int bottom) {
  cursor.Top = top;
  cursor.Bottom = bottom;
  int column, row;
  ScreenCursorAt(&column, &row);
  ShowCursorAt(column, row);
}

void WinCursorHalf() { WinCursorShape(4, 7); }
void WinCursorLine() { WinCursorShape(6, 7); }
void WinCursorOff() { WinCursorShape(kHiddenBit | cursor.Top, cursor.Bottom); }

void WinCopyFromScreen(int first, int count, std::vector<Cell>* buffer) {
  *buffer = CopyScreenCells(first, count);
}

void WinCopyToScreen(int first, const std::vector<Cell>& buffer) { PasteScreenCells(first, buffer); }

void WinDrawShadow(int left, int top, int right, int bottom) {
  if (right >= kScreenColumns || bottom >= WinScreenRows) return;
  const std::string block(1, '\xDB');
  for (int row = top + 1; row <= bottom + 1; ++row) PutAttrText(right + 1, row, WinShadowAttr, block);
  PutAttrText(left + 1, bottom + 1, WinShadowAttr, std::string(static_cast<size_t>(right - left), '\xDB'));
}

void WinMessageKey(int column, int row, int foreground, int background, int style,
                   std::string_view message, KeyCode* key) {
  const int right = column + static_cast<int>(message.size()) + 1;
  const int bottom = row + 2;
  const bool shadow = style >= 5 && style <= 9;
  // The saved area covers the box and its shadow, whole rows wide so wrapping never matters.
  const int first = (row - 1) * kScreenColumns;
  const int count = (bottom + (shadow ? 1 : 0) - row + 1) * kScreenColumns;
  std::vector<Cell> saved;
  WinCopyFromScreen(first, count, &saved);
  DrawFilledBox(column, row, right, bottom, foreground, background, shadow ? style - 5 : style);
  if (shadow) WinDrawShadow(column, row, right, bottom);
  PutText(column + 1, row + 1, foreground, background, message);
  *key = ReadKeyCode();
  WinCopyToScreen(first, saved);
}
