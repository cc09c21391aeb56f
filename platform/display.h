// platform/display.h: where the screen's cells are shown. The terminal backend shows them through
// ncursesw; the tests' headless display (tests/support/headless.h) only records them. Columns
// and rows are 1-based.
#pragma once

#include <cstdint>

enum class CursorShape { kHidden, kLine, kHalf, kBlock };

struct Display {
  virtual ~Display() = default;
  virtual int Rows() const = 0;           // rows at start; the screen has 80 columns
  virtual bool Monochrome() const = 0;    // NO_COLOR or fewer than 8 colours
  virtual void WriteCell(int column, int row, uint8_t ch, uint8_t attr) = 0;
  virtual void PlaceCursor(int column, int row, CursorShape shape) = 0;
  virtual void Flush() = 0;
  // Rings the terminal bell, the nearest thing to the PC speaker here; a display without one is silent.
  virtual void Bell() {}
};
