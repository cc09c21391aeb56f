// dirmenu/dir_keys.h: the Directory Menu's key loop and the window over its list. KeyLoop reads
// key codes until a command ends the menu or the prompt of an empty list gives a result, moves
// the bar and scrolls itself, and hands sorting (sort.h) and the other commands (dir_commands.h)
// their keys. While the list is not empty every operation keeps FirstShown >= 1 at the start of
// a list row, LastShown = min(FirstShown + VisibleRows * Columns - 1, EntryCount) and
// FirstShown <= Current <= LastShown.
#pragma once

#include "dirmenu/dir_menu_state.h"
#include "dirmenu/dir_view.h"

// Runs until Done; sets ResultName and, for codes 1 and 3, ResultCode. The commands it runs
// change the list through the model units and draw through `view`; the bar and scroll moves draw
// the box (dir_box.h) themselves.
void KeyLoop(DirMenuState& state, DirMenuView& view);

// The bar from Current to entry j, both within the box.
void MoveBar(DirMenuState& state, int j);
// The box one list row down or up, redrawn.
void ScrollDown(DirMenuState& state);
void ScrollUp(DirMenuState& state);
// The last page of the long format with the bar on the last entry.
void GoBottom(DirMenuState& state);
