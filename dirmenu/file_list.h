// dirmenu/file_list.h: the Directory Menu's list of entries and its reading from the disk.
// SplitSpec turns Spec into Dir and Mask; ReloadList reads Dir anew into a doubly linked list on
// DirMenuHeap (directories first when they are listed, then the files matching Mask). Reading
// never fails: a bad path reads nothing, and when the heap runs out the list keeps what was read
// (the state's ListTruncated and OutOfMemory are set). Entries are reached by walking the links from the
// nearest of the list's ends and the last entry looked up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dirmenu/dir_menu_state.h"
#include "dirmenu/dir_view.h"

// Heap checks of a reading: before a pass and before each further entry. An entry takes
// sizeof(FileEntry) plus the bytes of its name.
constexpr size_t kEntryBlockBytes = sizeof(FileEntry);
constexpr size_t kPassCheckBytes = 2 * kEntryBlockBytes;

// Dir and Mask from Spec; a bare mask lists MenuStartDir, a drive part that names no drive too.
void SplitSpec(DirMenuState& state);

// Empties the counters, takes ListMark, has the view draw the frame, reads both passes, has the
// view draw the status, sorts when SortKey is not kDos and has the view show the first page or
// "No files ... ". The previous list must have been given back first (ReleaseList), except at
// the first reading of a call.
void ReloadList(DirMenuState& state, DirMenuView& view);
// One reading pass: "Reading files" through the view, then the entries of Dir + pass_mask
// admitted by pass_attr added to the list's end.
void ReadEntries(DirMenuState& state, std::string_view pass_mask, uint8_t pass_attr, DirMenuView& view);
// Gives the list's memory back to ListMark and empties the list and its counters.
void ReleaseList(DirMenuState& state);
// The entry at position p (1..EntryCount) of the current order (ascending from FirstEntry,
// descending from LastEntry); p <= 1 gives the first entry of the order. nullptr when the list is
// empty or p is past its end. It walks from the nearest of the list's ends and LastLookup, so a
// position near the last one looked up costs the same anywhere in the list.
FileEntry* EntryAt(const DirMenuState& state, int p);
// The entry's name as on disk: Name, then "." and Ext when Ext is not empty.
std::string EntryFileName(const FileEntry& entry);
// EntryFileName of the entry at position p ("" when the list is empty).
std::string EntryName(const DirMenuState& state, int p);
bool IsDirectory(uint8_t attr);
