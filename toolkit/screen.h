// toolkit/screen.h: writing characters and boxes into the 80-column text screen.
// Every write goes into one cell buffer of 80 x rows cells (code page 437 byte + attribute);
// ScreenFlush shows the changed cells on the display. Positions are 1-based; a text that passes
// column 80 goes on at column 1 of the next row, and cells past the last row are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

using ScreenAttr = uint8_t;

constexpr int kScreenColumns = 80;
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;

struct Cell {
  uint8_t Char = ' ';
  uint8_t Attr = 0x07;
  bool operator==(const Cell&) const = default;
};

extern uint16_t VideoSegment;  // B000h on a monochrome display, else B800h
extern bool SnowCheck;         // always false: no display here needs the retrace wait

// Sets up the buffer for `display` (its rows and colour capability). A null display is the plain
// mode: a 25-row colour buffer that is never shown.
void ScreenStart(Display* display);
int ScreenRows();
Display* ScreenDisplay();

ScreenAttr ScreenAttrOf(int foreground, int background);
// count 0 gives "", 1..80 that many copies, anything else one copy.
std::string RepeatChar(int count, char ch);
void PutAttrText(int column, int row, ScreenAttr attr, std::string_view text);
void PutText(int column, int row, int foreground, int background, std::string_view text);
void PutTextCentred(int left, int right, int row, int foreground, int background, std::string_view text);
void BlankArea(int left, int top, int right, int bottom, int foreground, int background);
void DrawBox(int left, int top, int right, int bottom, int foreground, int background, int style);
void DrawFilledBox(int left, int top, int right, int bottom, int foreground, int background, int style);
void DrawRowLine(int first_column, int last_column, int row, int foreground, int background, int style);
void DrawColumnLine(int column, int first_row, int last_row, int foreground, int background, int style);

// Direct cell access for the window kit's copies and for tests. Offsets are (row-1)*80 + column-1.
Cell ScreenCellAt(int column, int row);
void SetScreenCell(int offset, Cell cell);
std::vector<Cell> CopyScreenCells(int first_offset, int count);
void PasteScreenCells(int first_offset, const std::vector<Cell>& cells);
// The characters of one row as a text, for tests and the console's exit print.
std::string ScreenRowText(int row);

// The text cursor: where the display shows it at the next flush. The window kit's cursor
// operations set it with its shape; the console moves it as it writes. ScreenStart puts it at 1, 1.
void SetScreenCursor(int column, int row, CursorShape shape);
void MoveScreenCursor(int column, int row);  // the shape stays
void ScreenCursorAt(int* column, int* row);

// Shows every changed cell on the display; `everything` repaints all (after a resize).
void ScreenFlush(bool everything = false);
