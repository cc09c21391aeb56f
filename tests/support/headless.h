// tests/support/headless.h: the terminal without a terminal, for unit tests. HeadlessDisplay
// records the cells and the cursor it is given and counts the bells (the tones of the dialogs);
// ScriptedKeyInput hands out prepared byte chunks and wakes one per wait, then reports the
// terminal closed; bytes added as waiting are there at once. Its clock stands still but for a
// wait that times out, which takes the time asked for, and what a test adds to `now_ms`.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/key_input.h"

struct HeadlessDisplay : Display {
  struct ShownCell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
  };
  explicit HeadlessDisplay(int row_count = 25, bool mono = false);
  int Rows() const override { return rows; }
  bool Monochrome() const override { return monochrome; }
  void WriteCell(int column, int row, uint8_t ch, uint8_t attr) override;
  void PlaceCursor(int column, int row, CursorShape shape) override;
  void Flush() override { ++flushes; }
  void Bell() override { ++bells; }
  const ShownCell& At(int column, int row) const { return cells[(row - 1) * 80 + (column - 1)]; }
  // The characters of `count` cells from (column, row) on, as the terminal was given them.
  std::string TextAt(int column, int row, int count) const {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>(At(column + i, row).ch);
    return text;
  }

  int rows;
  bool monochrome;
  std::vector<ShownCell> cells;
  int writes = 0;  // WriteCell calls so far
  int flushes = 0;
  int bells = 0;
  int cursor_column = 0, cursor_row = 0;
  CursorShape cursor_shape = CursorShape::kLine;
};

struct ScriptedKeyInput : KeyInput {
  struct Step {
    Wake wake = Wake::kBytes;
    std::string bytes;
  };
  explicit ScriptedKeyInput(bool with_mouse = false) : mouse(with_mouse) {}
  // Each call adds one wait's outcome: bytes, or another wake with no bytes.
  void Add(std::string bytes) { steps.push_back({Wake::kBytes, std::move(bytes)}); }
  void Add(Wake wake) { steps.push_back({wake, {}}); }
  // Bytes that are already sent when the next read begins (typed while no read waited).
  void AddWaiting(std::string bytes) { waiting += bytes; }

  Wake WaitForInput(int timeout_ms, std::string* bytes) override;
  void TakeWaitingBytes(std::string* bytes) override;
  bool MouseAvailable() const override { return mouse; }
  int64_t NowMs() const override { return now_ms; }

  bool mouse;
  int64_t now_ms = 0;
  std::deque<Step> steps;
  std::string waiting;
  std::vector<int> timeouts;  // asked for by each wait
};
