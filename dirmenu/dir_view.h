// dirmenu/dir_view.h: the Directory Menu's screen as the rest of the menu sees it: the box it
// draws and the key loop that reads the keys. A call is given one view (dir_menu.h) and draws
// only through it: the model units (file list, sort) change the state and ask the view to show
// it, a reading or sorting shows its progress through it. DirScreenView (dir_screen_view.h) is
// the real one; tests give their own.
#pragma once

#include <string_view>

#include "dirmenu/dir_menu_state.h"

struct DirMenuView {
  virtual ~DirMenuView() = default;
  // Sets the box geometry from the settings, LongView and WinScreenRows (before the first reading
  // and after each change of format).
  virtual void ComputeLayout(DirMenuState& state) = 0;
  // Blanks the box and draws its border, shadow and separator (before each reading).
  virtual void DrawFrame(const DirMenuState& state) = 0;
  // Draws the header texts and the path (after each reading).
  virtual void DrawStatus(const DirMenuState& state) = 0;
  // Draws the shown entries FirstShown..LastShown and the bar on Current.
  virtual void RedrawList(const DirMenuState& state) = 0;
  // Blanks the list area inside the border.
  virtual void BlankList(const DirMenuState& state) = 0;
  // A message on the first list row ("Reading files", "Sorting files", "No files ... "), in
  // FileFg on ListBg, blinking when `blink`, on the terminal at once (what follows may take
  // seconds); the entries drawn later cover it.
  virtual void ShowListMessage(const DirMenuState& state, std::string_view text, bool blink) = 0;
  // Runs until the menu ends (Done): sets ResultName and, for Esc and a left no-files prompt,
  // ResultCode.
  virtual void KeyLoop(DirMenuState& state) = 0;
};
