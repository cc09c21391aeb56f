/*
 * Keeps FirstShown, LastShown and Current in step by plain arithmetic on 1-based positions.
 * LastShown is derived from FirstShown, so FirstShown must be set first.
 */
#include "dirmenu/dir_window.h"

void ComputeLastShown(DirMenuState& state) {
  state.LastShown = state.FirstShown + state.VisibleRows * state.Columns - 1;
  if (state.LastShown > state.EntryCount) state.LastShown = state.EntryCount;
}

// 50 entries, 3 columns, 8 rows: the last row starts at 50 - 49 % 3 = 49, so FirstShown is 49 - 21
// = 28.
void AlignLastPage(DirMenuState& state) {
  const int last = state.LastShown, columns = state.Columns;
  const int last_row_start = last - (last - 1) % columns;
  state.FirstShown = last_row_start - columns * (state.VisibleRows - 1);
}

void TopOfList(DirMenuState& state) {
  state.FirstShown = 1;
  ComputeLastShown(state);
  state.Current = 1;
}

void GoTop(DirMenuState& state, DirMenuView& view) {
  TopOfList(state);
  view.RedrawList(state);
}
