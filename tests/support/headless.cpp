/*
 * Cells lie row by row, 80 to a row, and each wait uses up one scripted step.
 */
#include "tests/support/headless.h"

HeadlessDisplay::HeadlessDisplay(int row_count, bool is_monochrome)
    : rows(row_count), monochrome(is_monochrome), cells(static_cast<size_t>(row_count) * 80) {}

void HeadlessDisplay::WriteCell(int column, int row, uint8_t ch, uint8_t attr) {
  // Counted before the range check, so a call outside the screen still adds one.
  ++writes;
  if (column < 1 || column > 80 || row < 1 || row > rows) return;
  cells[(row - 1) * 80 + (column - 1)] = {ch, attr};
}

void HeadlessDisplay::PlaceCursor(int column, int row, CursorShape shape) {
  cursor_column = column;
  cursor_row = row;
  cursor_shape = shape;
}

KeyInput::Wake ScriptedKeyInput::WaitForInput(int timeout_ms, std::string* bytes) {
  timeouts.push_back(timeout_ms);
  if (steps.empty()) return Wake::kClosed;
  Step step = std::move(steps.front());
  steps.pop_front();
  *bytes += step.bytes;
  // A negative timeout (a wait without end) must not set the clock back.
  if (step.wake == Wake::kTimeout && timeout_ms > 0) now_ms += timeout_ms;
  return step.wake;
}

void ScriptedKeyInput::TakeWaitingBytes(std::string* bytes) {
  *bytes += waiting;
  waiting.clear();
}
