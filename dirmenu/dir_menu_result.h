// dirmenu/dir_menu_result.h: the result codes of a Directory Menu call (dir_menu.h), which the
// key loop and the commands set as well.
#pragma once

#include <cstdint>

constexpr int16_t kDirMenuChosen = 0;      // chosen_name: the chosen or typed path
constexpr int16_t kDirMenuEscaped = 1;     // chosen_name: ""
constexpr int16_t kDirMenuNoMemory = 2;    // chosen_name untouched; the screen as before
constexpr int16_t kDirMenuNoFiles = 3;     // the empty list's prompt was left; chosen_name: ""
constexpr int16_t kDirMenuNoCurrentDir = 99;  // chosen_name untouched; the screen as before
