// tests/support/dir_test_view.h: Directory Menu views for tests. HookedDirView has every part a
// test may replace: by default nothing is laid out or drawn, list messages and the blanked list
// are drawn as the real box draws them, and the key loop ends the call at once as Esc does (code
// 1, empty result). ScreenViewWithKeyLoop is the real view with its key loop replaced.
#pragma once

#include <functional>
#include <string_view>

#include "dirmenu/dir_box.h"
#include "dirmenu/dir_menu_result.h"
#include "dirmenu/dir_screen_view.h"
#include "dirmenu/dir_view.h"

namespace dir_testing {

inline void EscapeAtOnce(DirMenuState& state) {
  state.ResultCode = kDirMenuEscaped;
  state.ResultName.clear();
  state.Done = true;
}

struct HookedDirView : DirMenuView {
  std::function<void(DirMenuState&)> LayoutHook = [](DirMenuState&) {};
  std::function<void(const DirMenuState&)> FrameHook = [](const DirMenuState&) {};
  std::function<void(const DirMenuState&)> StatusHook = [](const DirMenuState&) {};
  std::function<void(const DirMenuState&)> RedrawHook = [](const DirMenuState&) {};
  std::function<void(DirMenuState&)> KeyLoopHook = EscapeAtOnce;

  void ComputeLayout(DirMenuState& state) override { LayoutHook(state); }
  void DrawFrame(const DirMenuState& state) override { FrameHook(state); }
  void DrawStatus(const DirMenuState& state) override { StatusHook(state); }
  void RedrawList(const DirMenuState& state) override { RedrawHook(state); }
  void BlankList(const DirMenuState& state) override { ::BlankList(state); }
  void ShowListMessage(const DirMenuState& state, std::string_view text, bool blink) override {
    ::ShowListMessage(state, text, blink);
  }
  void KeyLoop(DirMenuState& state) override { KeyLoopHook(state); }
};

struct ScreenViewWithKeyLoop : DirScreenView {
  std::function<void(DirMenuState&)> KeyLoopHook;  // empty: the real key loop
  void KeyLoop(DirMenuState& state) override {
    if (KeyLoopHook)
      KeyLoopHook(state);
    else
      DirScreenView::KeyLoop(state);
  }
};

}  // namespace dir_testing
