// toolkit/screen_console.h: the driver's standard output written into the screen, as the PC's
// console does it: at the screen's text cursor (which the window kit moves too), in light grey
// on black, a line end going to column 1 of the next row, the screen scrolling up one row below
// its last row.
// Clearing blanks the screen and puts the cursor home. The rows the console wrote since the last
// clear are kept as the console shows them (later writes over earlier ones, wherever the cursor
// was moved meanwhile), so they can be printed to the normal terminal once the screen is gone.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "toolkit/console.h"

struct ScreenConsole : ConsoleBackend {
  void Write(std::string_view text) override;
  void Clear() override;
  // The rows written since the last clear, from the first to the last, each without its trailing
  // blanks and ending with a line end; rows in between that the console did not write are empty.
  std::string TextSinceClear() const;

 private:
  void Put(int column, int row, char c);

  // The console's text by row counted from the screen's top at the last clear, so rows scrolled
  // off the top stay in order.
  std::map<int, std::string> rows_;
  int scrolled_ = 0;
};
