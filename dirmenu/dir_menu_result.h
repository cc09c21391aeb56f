// dirmenu/dir_menu_result.h: the result codes of a Directory Menu call (dir_menu.h), which the
// key loop and the commands set as well. Their numbers are part of the contract: the caller writes
// the code it got to the console.
#pragma once

#include <cstdint>

enum class DirMenuResult : int16_t {
  kDirMenuChosen = 0,        // chosen_name: the chosen or typed path
  kDirMenuEscaped = 1,       // chosen_name: ""
  kDirMenuNoMemory = 2,      // chosen_name untouched; the screen as before
  kDirMenuNoFiles = 3,       // the empty list's prompt was left; chosen_name: ""
  kDirMenuNoCurrentDir = 99  // chosen_name untouched; the screen as before
};
// The menu and its callers name the codes alone; the type keeps plain numbers out.
using enum DirMenuResult;
