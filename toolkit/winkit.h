// toolkit/winkit.h: the window kit the dialogs rely on: the screen's row count and shadow colour,
// the text cursor, a boxed one-line message that waits for a key, and copies of screen cells.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "toolkit/keys.h"
#include "toolkit/screen.h"

extern int WinScreenRows;       // the screen's row count at start (25 on an ordinary screen)
extern uint8_t WinShadowAttr;   // 08h, dark grey on black

void WinStart();

// Cursor shape as top and bottom scan line, as the PC keeps it: underline 6-7, lower half 4-7,
// hidden when the top line has bit 5 set.
void WinCursorGoto(int column, int row);
void WinCursorRead(int* column, int* row, int* top, int* bottom);
void WinCursorShape(int top, int bottom);
void WinCursorHalf();
void WinCursorLine();
void WinCursorOff();

// A box of `style` around `message` from (column, row); waits for one code through ReadKeyCode,
// returns it unchecked in `key` and puts back what the box covered.
void WinMessageKey(int column, int row, int foreground, int background, int style,
                   std::string_view message, KeyCode* key);

// Copies `count` cells from / to the screen starting at cell offset `first` ((row-1)*80 + column-1).
void WinCopyFromScreen(int first, int count, std::vector<Cell>* buffer);
void WinCopyToScreen(int first, const std::vector<Cell>& buffer);

// The shadow of framed windows (styles 5-9): full blocks in WinShadowAttr one column right of the
// box and one row below it, when the box leaves room for them.
void WinDrawShadow(int left, int top, int right, int bottom);
