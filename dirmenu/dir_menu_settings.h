// dirmenu/dir_menu_settings.h: what callers of the Directory Menu may set before a call, and the
// unit-level state that outlives one call: the settings, the key labels, the heap and the last
// call's OutOfMemory.
// DirMenuStart fills the settings with the colour or monochrome defaults (by VideoSegment).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "dirmenu/arena.h"

// The five orders of the list; the numbers are those callers have always set.
enum class DirSort : uint8_t { kDos = 1, kName = 2, kExt = 3, kSize = 4, kTime = 5 };
// SortOrder: any value but kAscending counts as descending.
enum class DirSortOrder : uint8_t { kAscending = 1, kDescending = 2 };

// Colours are colour numbers 0-15; "byte" fields keep their documented ranges.
struct DirMenuSettingsRecord {
  uint8_t LeftColumn = 0;     // 1-80 places the box (kept inside column 80), else centred
  uint8_t TopRow = 0;         // 1..WinScreenRows-2, else row 5
  uint8_t ListRows = 0;       // 1-23, else 8
  uint8_t SearchAttr = 0x31;  // 0x10 lists directories; 0x01, 0x02, 0x04, 0x20 go to the file search
  uint8_t FrameStyle = 1;     // BoxStyle; 5-9 draw style - 5 with a shadow
  uint8_t FrameFg = 7;
  uint8_t FrameBg = 1;
  uint8_t KeyFg = 14;
  uint8_t ListBg = 0;
  uint8_t FileFg = 15;
  uint8_t DirFg = 14;
  uint8_t BarFg = 0;
  uint8_t BarBg = 3;
  bool LongFormat = true;
  uint8_t ShortColumns = 5;  // 1-5 entries a row in the short format
  bool ShowHeader = true;
  bool RestoreOnExit = true;
  bool AllowHelp = true;
  bool AllowFormatToggle = true;
  bool AllowZoom = true;
  uint8_t ZoomBottom = 25;  // DirMenuStart: WinScreenRows
  bool AllowSort = true;
  DirSort SortBy = DirSort::kDos;
  DirSortOrder SortOrder = DirSortOrder::kAscending;
  bool AllowDirChange = true;
  bool PickDirectory = false;
  bool AllowTyping = true;
};
extern DirMenuSettingsRecord DirMenuSettings;

// Names of keys as the header and the help box show them; the keys themselves never change.
// The box is laid out for HelpLabel up to 3 characters and the others up to 5.
struct DirMenuLabelsRecord {
  std::string HelpLabel = "F1";
  std::string FormatLabel = "Space";
  std::string ZoomLabel = "Alt-Z";
  std::string ParentLabel = "Alt-B";
  std::string ChangeLabel = "Alt-C";
  std::string OrderLabel = "Alt-O";
  std::string SizeLabel = "Alt-S";
  std::string NameLabel = "Alt-N";
  std::string ExtLabel = "Alt-E";
  std::string TimeLabel = "Alt-T";
  std::string DosLabel = "Alt-D";
};
extern DirMenuLabelsRecord DirMenuLabels;

// Whether a heap request of the last call could not be met: the call's own OutOfMemory, handed
// out when it returns (the call starts from false whatever this says).
extern bool OutOfMemory;

// The heap every call takes its memory from. DirectoryMenu sets its budget from the machine at
// each call (DirMenuBudgetFor); tests set their own. A call gives all of it back before it returns.
extern Arena DirMenuHeap;

// The menu's budget on a machine with `available` bytes to give (AvailableMemoryBytes): a quarter
// of them, so that a million entries fit where the machine has room for them, but never less than
// kDefaultArenaBudget, which is also the budget when the machine does not say.
size_t DirMenuBudgetFor(std::optional<size_t> available);

// Every setting to its default (monochrome colours when VideoSegment is B000h; ZoomBottom the
// screen's last row, WinScreenRows, at most 255) and the mouse's column threshold to 3.
void DirMenuStart();
