#include "dirmenu/dir_menu_settings.h"

#include "dirmenu/dir_box.h"
#include "dirmenu/dir_keys.h"
#include "dirmenu/dir_menu_hooks.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

DirMenuSettingsRecord DirMenuSettings;
DirMenuLabelsRecord DirMenuLabels;
bool OutOfMemory = false;
Arena DirMenuHeap;

void DirMenuStart() {
  DirMenuSettings = DirMenuSettingsRecord{};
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
  // The box and the key loop on the screen.
  DirMenuHooks.ComputeLayout = ComputeLayout;
  DirMenuHooks.DrawFrame = DrawFrame;
  DirMenuHooks.DrawStatus = DrawStatus;
  DirMenuHooks.RedrawList = RedrawList;
  DirMenuHooks.KeyLoop = KeyLoop;
}
