// dirmenu/dir_menu.h: the Directory Menu, an interactive file picker. A call lists the entries of
// a path and mask in a box, lets the user choose one, and hands back its full path and a result
// code. The whole screen and the cursor are saved at the start; the cursor always gets its place
// and shape back, the screen only with RestoreOnExit (else the last picture stays). No heap memory
// of the call stays taken, whatever way it ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dirmenu/dir_menu_settings.h"

constexpr int16_t kDirMenuChosen = 0;      // chosen_name: the chosen or typed path
constexpr int16_t kDirMenuEscaped = 1;     // chosen_name: ""
constexpr int16_t kDirMenuNoMemory = 2;    // chosen_name untouched; the screen as before
constexpr int16_t kDirMenuNoFiles = 3;     // the empty list's prompt was left; chosen_name: ""
constexpr int16_t kDirMenuNoCurrentDir = 99;  // chosen_name untouched; the screen as before

// search_spec: a directory ending in "/", a drive, a DOS mask, or a directory followed by a mask.
// Its whole length is used (paths are not cut to DOS lengths here).
void DirectoryMenu(std::string* chosen_name, std::string_view search_spec, int16_t* result_code);
