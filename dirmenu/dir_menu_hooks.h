// dirmenu/dir_menu_hooks.h: the seam between the Directory Menu's model (the call, the reading,
// the sorting) and its screen: the box layout, the drawing and the key loop, which the model calls
// through DirMenuHooks. The box-drawing and key-loop units install their functions here (in
// DirMenuStart); until then, and in the model's tests, the defaults stand in: nothing is laid out
// or drawn, and the key loop ends the call at once as Esc does (code 1, empty result).
#pragma once

#include <functional>

#include "dirmenu/dir_menu_state.h"

struct DirMenuHooksRecord {
  // Sets the box geometry from the settings, LongView and WinScreenRows (before the first reading
  // and after each change of format).
  std::function<void(DirMenuState&)> ComputeLayout = [](DirMenuState&) {};
  // Blanks the box and draws its border, shadow and separator (before each reading).
  std::function<void(DirMenuState&)> DrawFrame = [](DirMenuState&) {};
  // Draws the header texts and the path (after each reading).
  std::function<void(DirMenuState&)> DrawStatus = [](DirMenuState&) {};
  // Draws the shown entries FirstShown..LastShown and the bar on Current.
  std::function<void(DirMenuState&)> RedrawList = [](DirMenuState&) {};
  // Runs until the menu ends: sets ResultName and, for Esc and a left no-files prompt, ResultCode.
  std::function<void(DirMenuState&)> KeyLoop = [](DirMenuState& state) {
    state.ResultCode = kDirMenuEscaped;
    state.ResultName.clear();
    state.Done = true;
  };
};
extern DirMenuHooksRecord DirMenuHooks;

// LastShown := FirstShown + VisibleRows * Columns - 1, but not above EntryCount.
void ComputeLastShown(DirMenuState& state);
// The first page: FirstShown := 1, Current := 1, LastShown computed, the list redrawn.
void GoTop(DirMenuState& state);
