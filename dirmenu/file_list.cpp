/*
 * Reads a directory into a doubly linked list on DirMenuHeap and finds entries in it by position.
 * SplitSpec must have set Dir and Mask before ReloadList, which runs up to two ReadEntries passes,
 * each handing what it finds to AddFoundEntry, then sorts and shows the first page. The links keep
 * one order; a descending list is the same chain counted from its end. Memory goes back as a whole
 * in ReleaseList, after which no pointer got from EntryAt may be used.
 */
#include "dirmenu/file_list.h"

#include <algorithm>
#include <cstdlib>

#include "dirmenu/dir_menu_settings.h"
#include "dirmenu/dir_path.h"
#include "dirmenu/dir_window.h"
#include "dirmenu/sort.h"
#include "platform/files.h"
#include "toolkit/keys.h"
#include "toolkit/text.h"

namespace {

// ResetList clears ListTruncated but not OutOfMemory, so the second flag outlives the next
// reading.
void RunOutOfHeap(DirMenuState& state) {
  state.OutOfMemory = true;
  state.ListTruncated = true;
}

// Adds one found entry at the end of the list, unless it is skipped: "." never shows, and the
// directory pass keeps plain directories only. A directory the process may not write (0x11) is a
// plain directory here: it is a permission, not an attribute someone set, and dropping it would
// hide ".." and most system directories.
void AddFoundEntry(DirMenuState& state, const DirEntry& found, uint8_t pass_attr) {
  // The test is for equality, so other bits drop the entry as well: 0x11 passes, a hidden
  // directory (0x12) and a plain file (0x20) do not.
  if (pass_attr == kAttrDirectory && (found.Attr & ~kAttrReadOnly) != kAttrDirectory) return;
  if (found.Name == ".") return;
  // Covers the entry and its name together, before either is taken, so a failure leaves no
  // half-made entry in the list.
  if (DirMenuHeap.LargestFreeBlock() < kEntryBlockBytes + found.Name.size()) {
    RunOutOfHeap(state);
    return;
  }
  FileEntry* entry = DirMenuHeap.New<FileEntry>();
  std::string_view name;
  DirMenuHeap.CopyText(found.Name, &name);  // cannot fail: checked above
  // Works on the heap's copy of the name, because the search overwrites `found` with the next
  // entry.
  SplitEntryName(name, &entry->Name, &entry->Ext);
  entry->Attr = found.Attr;
  // Date in the high half, time in the low one, the layout FormatEntry takes apart: 1993-07-05
  // 14:07 is 0x1AE5 and 0x70E0, together 0x1AE570E0.
  entry->Time = static_cast<uint32_t>(found.Date) << 16 | found.Time;
  entry->Size = static_cast<int64_t>(found.Size);
  entry->Order = state.EntryCount + 1;
  if (!state.LastEntry) {
    state.FirstEntry = entry;
  } else {
    state.LastEntry->Next = entry;
    entry->Prev = state.LastEntry;
  }
  state.LastEntry = entry;
  state.TotalBytes += entry->Size;
  ++state.EntryCount;
  if (IsDirectory(entry->Attr)) ++state.DirCount;
}

void ResetList(DirMenuState& state) {
  state.FirstEntry = nullptr;
  state.LastEntry = nullptr;
  state.EntryCount = 0;
  // The last lookup points at an entry of the old list, so it has to go with it.
  state.LastLookup = EntryLookupRecord{};
  state.DirCount = 0;
  state.TotalBytes = 0;
  state.ListTruncated = false;
  state.FirstShown = 0;
  state.LastShown = 0;
  state.Current = 0;
}

}  // namespace

void SplitSpec(DirMenuState& state) {
  const std::string& spec = state.Spec;
  int b = LastIndexOf(kDirSeparator, spec);
  size_t colon = spec.find(':');
  int c = colon == std::string::npos ? 0 : static_cast<int>(colon) + 1;
  // b and c are 1-based places, 0 for none. This case comes first because an empty Spec has b == 0
  // == size and would otherwise pass for a directory.
  if (b == 0 && c == 0) {  // a bare mask
    state.Mask = spec;
    state.Dir = AddBackslash(state.MenuStartDir);
  } else if (b == static_cast<int>(spec.size())) {  // a directory
    state.Mask = "*.*";
    state.Dir = spec;
  } else if (b == 0 && c == 2) {  // a drive, alone or with a mask
    state.Mask = spec.substr(2);
    std::string drive_dir;
    if (CurrentDirectoryOf(spec.substr(0, 2), &drive_dir) != kDosOk) drive_dir = state.MenuStartDir;
    state.Dir = AddBackslash(drive_dir);
  } else {  // a directory and a mask
    state.Mask = spec.substr(static_cast<size_t>(b));
    state.Dir = spec.substr(0, static_cast<size_t>(b));
  }
}

void ReloadList(DirMenuState& state, DirMenuView& view) {
  // Keeps the four lettered attribute bits and the directory bit.
  uint8_t attr = DirMenuSettings.SearchAttr & 0x37;
  view.DrawFrame(state);
  ResetList(state);
  // Taken before the first entry is allocated, so that a release to it frees the whole list.
  state.ListMark = DirMenuHeap.Mark();
  // This pass ignores Mask, so directories stay reachable under a mask such as "*.qwk".
  if ((DirMenuSettings.AllowDirChange || DirMenuSettings.PickDirectory) && (attr & kAttrDirectory))
    ReadEntries(state, "*.*", kAttrDirectory, view);
  // 0x2F takes the directory bit out (0x31 becomes 0x21), so that directories are not listed a
  // second time.
  ReadEntries(state, state.Mask, attr & 0x2F, view);
  view.DrawStatus(state);
  if (state.SortKey != DirSort::kDos) SortList(state);
  if (state.EntryCount == 0)
    view.ShowListMessage(state, "No files ... ", false);
  else
    GoTop(state, view);
}

void ReadEntries(DirMenuState& state, std::string_view pass_mask, uint8_t pass_attr, DirMenuView& view) {
  if (DirMenuHeap.LargestFreeBlock() < kPassCheckBytes) {
    RunOutOfHeap(state);
    return;
  }
  view.ShowListMessage(state, "Reading files", true);
  FindSearch search;
  DirEntry found;
  // Dir and mask are joined as they are, so Dir must already end in a separator.
  if (FindFirst(state.Dir + std::string(pass_mask), pass_attr, &search, &found) != kDosOk) return;
  AddFoundEntry(state, found, pass_attr);
  for (int read = 1; !state.ListTruncated; ++read) {
    // The length of the next name is not known yet, so only the entry itself is checked here;
    // AddFoundEntry checks again with the name.
    if (DirMenuHeap.LargestFreeBlock() < kEntryBlockBytes) {
      RunOutOfHeap(state);
      break;
    }
    if (FindNext(&search, &found) != kDosOk) break;
    AddFoundEntry(state, found, pass_attr);
    if (read % 4096 == 0) CheckBreak();  // a huge directory takes a while
  }
}

void ReleaseList(DirMenuState& state) {
  DirMenuHeap.Release(state.ListMark);
  ResetList(state);
}

FileEntry* EntryAt(const DirMenuState& state, int p) {
  const int count = state.EntryCount;
  if (!state.FirstEntry || count <= 0 || p > count) return nullptr;
  // Turns a position into a place counted from FirstEntry: descending, position 2 of 7 is place 7
  // - 2 + 1 = 6.
  const int place = state.Ascending ? std::max(p, 1) : count - std::max(p, 1) + 1;
  // Walk from whichever is nearest: the first place, the last one or the last lookup.
  EntryLookupRecord& last = state.LastLookup;
  const bool last_valid = last.Entry != nullptr;
  int from = 1;
  FileEntry* entry = state.FirstEntry;
  if (count - place < place - from) {
    from = count;
    entry = state.LastEntry;
  }
  // For place 60 of 100 the end is 40 steps away and the start 59, but a last lookup at 58 only 2.
  if (last_valid && std::abs(last.Place - place) < std::abs(from - place)) {
    from = last.Place;
    entry = last.Entry;
  }
  for (; from < place && entry; ++from) entry = entry->Next;
  for (; from > place && entry; --from) entry = entry->Prev;
  // Stores the place, not p, so the record stays good when Ascending flips. Code that relinks the
  // entries must clear it. LastLookup is written although the state is const.
  if (entry) last = EntryLookupRecord{place, entry};
  return entry;
}

std::string EntryFileName(const FileEntry& entry) {
  std::string name(entry.Name);
  if (!entry.Ext.empty()) {
    name += '.';
    name += entry.Ext;
  }
  return name;
}

std::string EntryName(const DirMenuState& state, int p) {
  const FileEntry* entry = EntryAt(state, p);
  return entry ? EntryFileName(*entry) : std::string();
}

bool IsDirectory(uint8_t attr) { return (attr & kAttrDirectory) != 0; }
