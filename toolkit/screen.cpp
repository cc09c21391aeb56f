/*
 * Keeps a text screen of character cells in memory and sends a Display only the cells that differ
 * from what it was last sent. Every drawing call ends in StoreCell, which changes Cells and widens
 * the dirty range of that row; ScreenFlush later walks those ranges, compares them with Shown and
 * writes the differences. Drawing calls take 1-based columns and rows, which OffsetOf turns into
 * one 0-based, row-by-row offset. ScreenStart has to run first: until then there are no cells, so
 * writes are dropped and reads give default cells.
 */
#include "toolkit/screen.h"

#include <algorithm>

uint16_t VideoSegment = kColourSegment;
bool SnowCheck = false;

namespace {

// Begin past the last column with End 0 means an empty range: the first store replaces both ends,
// and the flush loop runs zero times. Stores at columns 5 and 9 give [5, 10), untouched cells
// between them included.
struct DirtyRange {
  int Begin = kScreenColumns;  // 0-based columns [Begin, End)
  int End = 0;
};

struct ScreenState {
  Display* Device = nullptr;
  int Rows = 25;
  std::vector<Cell> Cells;
  std::vector<Cell> Shown;  // what the display holds
  std::vector<DirtyRange> Dirty;
  int CursorColumn = 1, CursorRow = 1;
  CursorShape CursorForm = CursorShape::kLine;
};

ScreenState screen;

bool IsScreenOffset(int offset) { return offset >= 0 && offset < static_cast<int>(screen.Cells.size()); }

// Off-screen offsets are dropped, so callers need not clip. Only the offset is tested: text
// running past the last column goes on in the next row.
void StoreCell(int offset, Cell cell) {
  if (!IsScreenOffset(offset)) return;
  screen.Cells[offset] = cell;
  DirtyRange& d = screen.Dirty[offset / kScreenColumns];
  int column = offset % kScreenColumns;
  d.Begin = std::min(d.Begin, column);
  d.End = std::max(d.End, column + 1);
}

int OffsetOf(int column, int row) { return (row - 1) * kScreenColumns + (column - 1); }

struct BoxChars {
  uint8_t TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical;
};

// A style outside 0-4 is itself the character, by its low byte: 0x2A draws the whole frame with
// '*'.
BoxChars BoxCharsOf(int style) {
  switch (style) {
    case 0: return {0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    case 1: return {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
    case 2: return {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
    case 3: return {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA};
    case 4: return {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};
    default: {
      uint8_t c = static_cast<uint8_t>(style & 0xFF);
      return {c, c, c, c, c, c};
    }
  }
}

// The line table groups 3 with 1 and 4 with 2 in both directions.
void LineCharsOf(int style, uint8_t* horizontal, uint8_t* vertical) {
  // Cut to a byte before the cases are chosen, so 256 counts as style 0 here; BoxCharsOf compares
  // the whole int.
  uint8_t s = static_cast<uint8_t>(style & 0xFF);
  switch (s) {
    case 0: *horizontal = *vertical = 0x20; break;
    case 1: case 3: case 6: case 8: *horizontal = 0xC4; *vertical = 0xB3; break;
    case 2: case 4: case 7: case 9: *horizontal = 0xCD; *vertical = 0xBA; break;
    default: *horizontal = *vertical = s; break;
  }
}

}  // namespace

void ScreenStart(Display* display) {
  screen = ScreenState{};
  screen.Device = display;
  // Without a display the screen keeps 25 rows and can still be drawn on and read back;
  // ScreenFlush then does nothing.
  if (display) screen.Rows = display->Rows();
  VideoSegment = (display && display->Monochrome()) ? kMonoSegment : kColourSegment;
  SnowCheck = false;
  screen.Cells.assign(static_cast<size_t>(screen.Rows) * kScreenColumns, Cell{});
  // Both copies start equal, so a plain flush sends no untouched cell; putting the blank screen on
  // the device takes ScreenFlush(true).
  screen.Shown = screen.Cells;
  screen.Dirty.assign(static_cast<size_t>(screen.Rows), DirtyRange{});
}

int ScreenRows() { return screen.Rows; }
Display* ScreenDisplay() { return screen.Device; }

// The background goes above the low four bits: foreground 7 on background 1 gives 0x17. A
// foreground above 15 would run into the background bits.
ScreenAttr ScreenAttrOf(int foreground, int background) {
  return static_cast<ScreenAttr>((background * 16) | foreground);
}

std::string RepeatChar(int count, char ch) {
  count &= 0xFF;  // the count is a byte: -1 arrives as 255
  if (count == 0) return {};
  // A count wider than a row gives a single character, not a full row.
  return std::string(count <= kScreenColumns ? static_cast<size_t>(count) : 1, ch);
}

void PutAttrText(int column, int row, ScreenAttr attr, std::string_view text) {
  int offset = OffsetOf(column, row);
  for (char c : text) StoreCell(offset++, Cell{static_cast<uint8_t>(c), attr});
}

void PutText(int column, int row, int foreground, int background, std::string_view text) {
  PutAttrText(column, row, ScreenAttrOf(foreground, background), text.substr(0, kScreenColumns));
}

void PutTextCentred(int left, int right, int row, int foreground, int background, std::string_view text) {
  text = text.substr(0, kScreenColumns);
  int width = right - left + 1;
  int length = static_cast<int>(text.size());
  // An odd spare column goes to the right: 4 characters in columns 10 to 20 leave 7, so the text
  // starts at 13. Text wider than the field starts at `left` and runs past `right`.
  int column = length >= width ? left : left + (width - length) / 2;
  PutAttrText(column, row, ScreenAttrOf(foreground, background), text);
}

void BlankArea(int left, int top, int right, int bottom, int foreground, int background) {
  // Without this clip a `right` far off the screen would make the count exceed a row, and
  // RepeatChar would return just one blank.
  right = std::min(right, kScreenColumns);
  std::string blanks = RepeatChar(right - left + 1, ' ');
  for (int row = top; row <= bottom; ++row) PutText(left, row, foreground, background, blanks);
}

void DrawBox(int left, int top, int right, int bottom, int foreground, int background, int style) {
  BoxChars b = BoxCharsOf(style);
  ScreenAttr attr = ScreenAttrOf(foreground, background);
  std::string run = RepeatChar(right - left - 1, static_cast<char>(b.Horizontal));
  auto put = [&](int column, int row, uint8_t ch) { PutAttrText(column, row, attr, std::string(1, static_cast<char>(ch))); };
  put(left, top, b.TopLeft);
  PutAttrText(left + 1, top, attr, run);
  put(right, top, b.TopRight);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    put(left, row, b.Vertical);
    put(right, row, b.Vertical);
  }
  put(left, bottom, b.BottomLeft);
  PutAttrText(left + 1, bottom, attr, run);
  put(right, bottom, b.BottomRight);
}

void DrawFilledBox(int left, int top, int right, int bottom, int foreground, int background, int style) {
  DrawBox(left, top, right, bottom, foreground, background, style);
  // Inset by one on each side to spare the frame; a box two rows high or two columns wide has no
  // inside, and nothing is blanked.
  BlankArea(left + 1, top + 1, right - 1, bottom - 1, foreground, background);
}

void DrawRowLine(int first_column, int last_column, int row, int foreground, int background, int style) {
  uint8_t horizontal, vertical;
  LineCharsOf(style, &horizontal, &vertical);
  // The ends may come in either order and both are drawn: 5 and 3 give three cells.
  int from = std::min(first_column, last_column), to = std::max(first_column, last_column);
  PutAttrText(from, row, ScreenAttrOf(foreground, background),
              std::string(static_cast<size_t>(to - from + 1), static_cast<char>(horizontal)));
}

void DrawColumnLine(int column, int first_row, int last_row, int foreground, int background, int style) {
  uint8_t horizontal, vertical;
  LineCharsOf(style, &horizontal, &vertical);
  int from = std::min(first_row, last_row), to = std::max(first_row, last_row);
  for (int row = from; row <= to; ++row)
    PutAttrText(column, row, ScreenAttrOf(foreground, background), std::string(1, static_cast<char>(vertical)));
}

Cell ScreenCellAt(int column, int row) {
  int offset = OffsetOf(column, row);
  return IsScreenOffset(offset) ? screen.Cells[offset] : Cell{};
}

void SetScreenCell(int offset, Cell cell) { StoreCell(offset, cell); }

std::vector<Cell> CopyScreenCells(int first_offset, int count) {
  std::vector<Cell> out;
  // A negative count must become 0 here, since the cast would turn it into a huge size.
  out.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    int offset = first_offset + i;
    // Off-screen positions keep their place as default cells, so pasting at the same first offset
    // lines up again.
    out.push_back(IsScreenOffset(offset) ? screen.Cells[offset] : Cell{});
  }
  return out;
}

void PasteScreenCells(int first_offset, const std::vector<Cell>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) StoreCell(first_offset + static_cast<int>(i), cells[i]);
}

std::string ScreenRowText(int row) {
  std::string out;
  for (int column = 1; column <= kScreenColumns; ++column) out += static_cast<char>(ScreenCellAt(column, row).Char);
  return out;
}

void SetScreenCursor(int column, int row, CursorShape shape) {
  MoveScreenCursor(column, row);
  screen.CursorForm = shape;
}

// Only stored, without a range check; the display learns of it at the next ScreenFlush.
void MoveScreenCursor(int column, int row) {
  screen.CursorColumn = column;
  screen.CursorRow = row;
}

void ScreenCursorAt(int* column, int* row) {
  *column = screen.CursorColumn;
  *row = screen.CursorRow;
}

void ScreenFlush(bool everything) {
  if (!screen.Device) return;
  for (int r = 0; r < screen.Rows; ++r) {
    DirtyRange& d = screen.Dirty[r];
    int begin = everything ? 0 : d.Begin, end = everything ? kScreenColumns : d.End;
    for (int c = begin; c < end; ++c) {
      size_t i = static_cast<size_t>(r) * kScreenColumns + c;
      // A cell changed and then changed back since the last flush is not sent.
      if (everything || !(screen.Cells[i] == screen.Shown[i])) {
        screen.Device->WriteCell(c + 1, r + 1, screen.Cells[i].Char, screen.Cells[i].Attr);
        screen.Shown[i] = screen.Cells[i];
      }
    }
    d = DirtyRange{};
  }
  // Done on every flush, so a cursor move shows even when no cell changed.
  screen.Device->PlaceCursor(screen.CursorColumn, screen.CursorRow, screen.CursorForm);
  screen.Device->Flush();
}
