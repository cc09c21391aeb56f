// dirmenu/sort.h: the Directory Menu's five orders. The list is always kept sorted ascending by
// SortKey; descending order only counts positions from the other end, so Alt-O never sorts.
// Sorting moves entry contents between list places and never relinks.
#pragma once

#include <string_view>

#include "dirmenu/dir_menu_state.h"
#include "dirmenu/dir_view.h"
#include "toolkit/keys.h"

// True when `a` must come after `b` under sort_key: kDos Order, kName Name then Ext, kExt Ext
// then Name, kSize Size, kTime Time (date and time). Texts compare as unsigned bytes, a prefix
// first, no case folding. False for equal entries and for a value outside the five.
bool EntryGreater(DirSort sort_key, const FileEntry& a, const FileEntry& b);
// Sorts the list ascending by SortKey in O(n log n); entries equal under the key stand in reading
// order (Order). Takes a copy of the entries' contents off DirMenuHeap for the time it runs.
void SortList(DirMenuState& state);
// After a change of SortKey: "Sorting files" in the blanked list area, SortList, the first page,
// all shown through the view.
void Resort(DirMenuState& state, DirMenuView& view);

// The sort commands of the key loop (Alt-D, Alt-N, Alt-E, Alt-S, Alt-T, Alt-O): false for any
// other key. They do nothing when AllowSort is false; choosing the present key does nothing
// either. Alt-O flips Ascending and shows the first page of the new order.
bool SortCommand(DirMenuState& state, KeyCode key, DirMenuView& view);

// The help box's names of the sort state: " DOS", " NAME", " EXT", " SIZE", " TIME" ("" outside
// the five), and " in ASCENDING order" / " in DESCENDING order".
std::string_view SortKeyText(DirSort sort_key);
std::string_view SortOrderText(bool ascending);
