#include "dirmenu/dir_menu_settings.h"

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
}
