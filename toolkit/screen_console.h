// toolkit/screen_console.h: the driver's standard output written into the screen, as the PC's
// console does it: at the text cursor (the window kit's), in light grey on black, a line end
// going to column 1 of the next row, the screen scrolling up one row below its last row.
// Clearing blanks the screen and puts the cursor home. What was written since the last clear is
// kept, so it can be printed to the normal terminal once the screen is gone.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/console.h"

struct ScreenConsole : ConsoleBackend {
  void Write(std::string_view text) override;
  void Clear() override;
  // Everything written since the last clear, ending with a line end when there is any.
  std::string TextSinceClear() const;

 private:
  std::string since_clear_;
};
