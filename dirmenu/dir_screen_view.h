// dirmenu/dir_screen_view.h: the Directory Menu's real view: the box of dir_box.h on the screen
// and the key loop of dir_keys.h. DirectoryMenu runs every call on one; it holds nothing.
#pragma once

#include <string_view>

#include "dirmenu/dir_view.h"

struct DirScreenView : DirMenuView {
  void ComputeLayout(DirMenuState& state) override;
  void DrawFrame(const DirMenuState& state) override;
  void DrawStatus(const DirMenuState& state) override;
  void RedrawList(const DirMenuState& state) override;
  void BlankList(const DirMenuState& state) override;
  void ShowListMessage(const DirMenuState& state, std::string_view text, bool blink) override;
  void KeyLoop(DirMenuState& state) override;
};
