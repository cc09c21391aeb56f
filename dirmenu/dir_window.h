// dirmenu/dir_window.h: the window over the Directory Menu's list: the positions the box shows
// (FirstShown..LastShown) and the bar's (Current). Arithmetic on the state; only GoTop draws,
// through the view it is given.
#pragma once

#include "dirmenu/dir_menu_state.h"
#include "dirmenu/dir_view.h"

// LastShown := FirstShown + VisibleRows * Columns - 1, but not above EntryCount.
void ComputeLastShown(DirMenuState& state);
// With LastShown already EntryCount: FirstShown such that the last entry's row is the bottom row.
void AlignLastPage(DirMenuState& state);
// The first page: FirstShown := 1, Current := 1, LastShown computed.
void TopOfList(DirMenuState& state);
// TopOfList, and the view redraws the list.
void GoTop(DirMenuState& state, DirMenuView& view);
