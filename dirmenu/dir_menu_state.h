// dirmenu/dir_menu_state.h: the state of one Directory Menu call, shared by the reading, sorting,
// drawing, key loop and commands, and one listed directory entry. A call's state and its list
// live on DirMenuHeap and die with the call; nothing of it is kept for the next call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dirmenu/arena.h"
#include "dirmenu/dir_menu_result.h"
#include "dirmenu/dir_menu_settings.h"
#include "toolkit/screen.h"

// One listed directory entry, a block on DirMenuHeap. Name and Ext are the on-disk name split at
// its last dot (Name + "." + Ext rebuilds it; see SplitEntryName) and live on the heap as well.
// Sorting moves these contents between list places; Prev and Next never change after reading.
struct FileEntry {
  std::string_view Name;
  std::string_view Ext;
  int64_t Size = 0;   // bytes; 0 for directories
  uint32_t Time = 0;  // DOS packed date (high 16 bits) and time (low 16 bits)
  uint8_t Attr = 0;   // 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory, 0x20 archive
  int32_t Order = 0;  // 1-based position in reading order over both passes: the DOS order
  FileEntry* Prev = nullptr;
  FileEntry* Next = nullptr;
};

// The list place that EntryAt found last (1-based from FirstEntry), so that a lookup near it walks
// from there instead of from an end. Sorting moves contents between places and never relinks,
// and entries are only added at the end, so a remembered place stays right across sorts and
// additions; a new reading (ResetList) empties it.
struct EntryLookupRecord {
  int Place = 0;
  FileEntry* Entry = nullptr;
};

struct SavedCursorRecord {
  int Column = 1;
  int Row = 1;
  int Top = 6;  // the cursor's shape: its first and last scan line
  int Bottom = 7;
};

// Positions (FirstShown, LastShown, Current) are 1-based in the current order: with Ascending
// position 1 is FirstEntry, otherwise LastEntry. Columns and rows are 1-based screen cells.
struct DirMenuState {
  std::string Spec;          // path and mask being split into Dir and Mask; first the caller's
  std::string MenuStartDir;  // the current directory at the start of the call
  std::string Dir;           // directory listed, normally ending in "/"
  std::string Mask;          // DOS mask of the listing
  std::string ResultName;    // what the call hands back

  // Box geometry (set by the layout): the list is rows SeparatorRow+1..BoxBottom-1, columns
  // BoxLeft+1..BoxRight-1.
  int BoxLeft = 0;
  int BoxRight = 0;
  int BoxTop = 0;
  int BoxBottom = 0;
  int SeparatorRow = 0;  // the separator under the header, or BoxTop without a header
  int VisibleRows = 0;   // BoxBottom - SeparatorRow - 1
  int ShortBottom = 0;   // BoxBottom when not zoomed
  int Columns = 1;       // entries per list row: 1 long, ShortColumns short

  int FirstShown = 0;
  int LastShown = 0;
  int Current = 0;  // the entry under the bar
  bool LongView = true;
  bool Zoomed = false;
  DirSort SortKey = DirSort::kDos;
  bool Ascending = true;

  FileEntry* FirstEntry = nullptr;
  FileEntry* LastEntry = nullptr;
  int EntryCount = 0;
  mutable EntryLookupRecord LastLookup;  // a cache of EntryAt; empty after each reading
  int DirCount = 0;        // directories among the entries
  int64_t TotalBytes = 0;  // sum of the sizes of all entries
  bool ListTruncated = false;  // the last reading ran out of heap and kept what it had
  bool OutOfMemory = false;    // a heap request of this call could not be met; stays set

  ArenaMark HeapMark;  // taken at the start of the call; all is given back to it at the end
  ArenaMark ListMark;  // taken before a list is read; ReleaseList gives back to it
  std::vector<Cell>* ScreenCopy = nullptr;  // the whole screen as it was at the start
  SavedCursorRecord SavedCursor;

  DirMenuResult ResultCode = kDirMenuChosen;
  bool Done = false;       // set by the commands that end the key loop
};
