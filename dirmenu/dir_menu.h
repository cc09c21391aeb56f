// dirmenu/dir_menu.h: the Directory Menu, an interactive file picker. A call lists the entries of
// a path and mask in a box, lets the user choose one, and hands back its full path and a result
// code. The whole screen and the cursor are saved at the start; the cursor always gets its place
// and shape back, the screen only with RestoreOnExit (else the last picture stays). No heap memory
// of the call stays taken, whatever way it ends.
#pragma once

#include <string>
#include <string_view>

#include "dirmenu/dir_menu_result.h"
#include "dirmenu/dir_menu_settings.h"
#include "dirmenu/dir_view.h"

// search_spec: a directory ending in "/", a drive, a DOS mask, or a directory followed by a mask.
// Its whole length is used (paths are not cut to DOS lengths here). The call runs on a
// DirScreenView: the box on the screen and the keys of the terminal, with DirMenuHeap's budget
// set from the memory the machine has available.
void DirectoryMenu(std::string* chosen_name, std::string_view search_spec, DirMenuResult* result_code);
// The same call on the view given (DirectoryMenu's own, or a test's).
void RunDirectoryMenu(std::string* chosen_name, std::string_view search_spec, DirMenuResult* result_code,
                      DirMenuView& view);
