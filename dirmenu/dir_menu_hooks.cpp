/*
 * Works out which positions a page shows: 8 rows of 5 columns from position 1 end at 40, or at 12
 * in a list of 12.
 */
#include "dirmenu/dir_menu_hooks.h"

DirMenuHooksRecord DirMenuHooks;

void ComputeLastShown(DirMenuState& state) {
  state.LastShown = state.FirstShown + state.VisibleRows * state.Columns - 1;
  if (state.LastShown > state.EntryCount) state.LastShown = state.EntryCount;
}

void GoTop(DirMenuState& state) {
  state.FirstShown = 1;
  ComputeLastShown(state);
  state.Current = 1;
  DirMenuHooks.RedrawList(state);
}
