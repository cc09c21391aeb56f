// toolkit/screen_console.h: the driver's standard output written into the screen, as the PC's
// console does it: at the screen's text cursor (which the window kit moves too), in light grey
// on black, a line end going to column 1 of the next row, the screen scrolling up one row below
// its last row.
// A file name takes one cell per UTF-8 character, in code page 437 (Utf8ToCp437), and its control
// bytes are characters too, not line ends.
// Clearing blanks the screen and puts the cursor home. The rows the console wrote since the last
// clear are kept as the console shows them (later writes over earlier ones, wherever the cursor
// was moved meanwhile), so they can be printed to the normal terminal once the screen is gone,
// as the screen showed them: in a UTF-8 terminal each character in UTF-8 (Cp437ToUtf8), in another
// as its byte. A file name's characters are its bytes from disk, control bytes escaped as \xNN.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/console.h"

struct ScreenConsole : ConsoleBackend {
  explicit ScreenConsole(bool utf8_terminal = false) : utf8_terminal_(utf8_terminal) {}
  void Write(std::string_view text) override;
  void WriteFileName(std::string_view name) override;
  void Clear() override;
  // The rows written since the last clear, from the first to the last, each without its trailing
  // blanks and ending with a line end; rows in between that the console did not write are empty.
  std::string TextSinceClear() const;

 private:
  void WriteCells(std::string_view text, bool file_name);
  // Keeps `printed` as what the normal terminal gets for the cell; empty only marks the row.
  void Put(int column, int row, std::string_view printed);

  // The console's text by row counted from the screen's top at the last clear, so rows scrolled
  // off the top stay in order; one text per cell, from column 1.
  std::map<int, std::vector<std::string>> rows_;
  int scrolled_ = 0;
  bool utf8_terminal_;
};
