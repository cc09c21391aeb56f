/*
 * Holds the state that outlives a call and fills the settings to suit the screen, so WinScreenRows
 * and VideoSegment have to be set before DirMenuStart runs.
 */
#include "dirmenu/dir_menu_settings.h"

#include <algorithm>

#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/winkit.h"

DirMenuSettingsRecord DirMenuSettings;
DirMenuLabelsRecord DirMenuLabels;
bool OutOfMemory = false;
Arena DirMenuHeap;

size_t DirMenuBudgetFor(std::optional<size_t> available) {
  constexpr size_t kShare = 4;
  return available ? std::max(kDefaultArenaBudget, *available / kShare) : kDefaultArenaBudget;
}

void DirMenuStart() {
  // The whole record is replaced first, so the values set below survive and a caller's earlier
  // settings do not; DirMenuLabels is left alone.
  DirMenuSettings = DirMenuSettingsRecord{};
  // The zoomed box reaches the screen's last row, whatever the terminal's height (a byte).
  DirMenuSettings.ZoomBottom = static_cast<uint8_t>(std::clamp(WinScreenRows, 1, 255));
  if (VideoSegment == kMonoSegment) {
    DirMenuSettings.FrameFg = 15;
    DirMenuSettings.FrameBg = 0;
    DirMenuSettings.KeyFg = 15;
    DirMenuSettings.ListBg = 0;
    DirMenuSettings.FileFg = 15;
    DirMenuSettings.DirFg = 7;
    DirMenuSettings.BarFg = 0;
    DirMenuSettings.BarBg = 7;
  }
  KeySettings.MouseColumnThreshold = 3;
}
