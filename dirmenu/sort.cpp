/*
 * Sorts the list by copying its entries out, ordering the copies and writing them back into the
 * same list places. SortCommand turns a key into a new SortKey, which goes through Resort, or into
 * a flip of Ascending, which only shows the first page again. EntryGreater supplies the
 * comparison, and SortList adds reading order as the tie-break.
 */
#include "dirmenu/sort.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "dirmenu/dir_menu_settings.h"
#include "dirmenu/dir_window.h"

namespace {

// Negative, 0 or positive as a is before, equal to or after b: one text field, then another.
int CompareTexts(std::string_view a1, std::string_view b1, std::string_view a2, std::string_view b2) {
  int first = a1.compare(b1);  // char_traits<char> compares as unsigned bytes
  // The second field decides only when the first ones are equal, so A.DAT comes before A.TXT by
  // name.
  return first != 0 ? first : a2.compare(b2);
}

// Leaves the target's Prev and Next alone. Assigning the whole struct would overwrite the links
// that SortList is walking.
void CopyContents(FileEntry& to, const FileEntry& from) {
  to.Name = from.Name;
  to.Ext = from.Ext;
  to.Size = from.Size;
  to.Time = from.Time;
  to.Attr = from.Attr;
  to.Order = from.Order;
}

void SelectSortKey(DirMenuState& state, DirSort sort_key, DirMenuView& view) {
  if (sort_key == state.SortKey) return;
  state.SortKey = sort_key;
  Resort(state, view);
}

void ToggleSortOrder(DirMenuState& state, DirMenuView& view) {
  state.Ascending = !state.Ascending;
  GoTop(state, view);
}

}  // namespace

bool EntryGreater(DirSort sort_key, const FileEntry& a, const FileEntry& b) {
  switch (sort_key) {
    case DirSort::kDos:
      return a.Order > b.Order;
    case DirSort::kName:
      return CompareTexts(a.Name, b.Name, a.Ext, b.Ext) > 0;
    case DirSort::kExt:
      return CompareTexts(a.Ext, b.Ext, a.Name, b.Name) > 0;
    case DirSort::kSize:
      return a.Size > b.Size;
    case DirSort::kTime:
      return a.Time > b.Time;  // unsigned, so dates from 2044 on sort after the earlier ones
    default:
      return false;
  }
}

void SortList(DirMenuState& state) {
  std::vector<FileEntry> contents;
  // The count only sizes the buffer; the walk itself follows Next to the end.
  contents.reserve(static_cast<size_t>(state.EntryCount));
  for (const FileEntry* place = state.FirstEntry; place; place = place->Next) contents.push_back(*place);
  // Entries equal under the key keep their reading order: the result of a stable sort of the
  // reading order, whatever order the list was in before.
  const DirSort sort_key = state.SortKey;
  // std::sort promises no order among equals, so Order decides them: sizes 10, 5, 0, 10, 0, 5 of
  // entries 1 to 6 come out as entries 3, 5, 2, 6, 1, 4.
  std::sort(contents.begin(), contents.end(), [sort_key](const FileEntry& a, const FileEntry& b) {
    if (EntryGreater(sort_key, b, a)) return true;
    if (EntryGreater(sort_key, a, b)) return false;
    return a.Order < b.Order;
  });
  // The list still holds its former contents here; the write-back starts only after this call
  // returns.
  CheckBreak();
  FileEntry* place = state.FirstEntry;
  for (const FileEntry& entry : contents) {
    CopyContents(*place, entry);
    place = place->Next;
  }
}

void Resort(DirMenuState& state, DirMenuView& view) {
  view.BlankList(state);
  view.ShowListMessage(state, "Sorting files", true);
  SortList(state);
  GoTop(state, view);
}

bool SortCommand(DirMenuState& state, KeyCode key, DirMenuView& view) {
  std::optional<DirSort> sort_key;  // none: Alt-O
  switch (key) {
    case kKeyAltD: sort_key = DirSort::kDos; break;
    case kKeyAltN: sort_key = DirSort::kName; break;
    case kKeyAltE: sort_key = DirSort::kExt; break;
    case kKeyAltS: sort_key = DirSort::kSize; break;
    case kKeyAltT: sort_key = DirSort::kTime; break;
    case kKeyAltO: break;
    default: return false;
  }
  // The key still counts as handled, so the caller gets true although nothing changed.
  if (!DirMenuSettings.AllowSort) return true;
  if (sort_key)
    SelectSortKey(state, *sort_key, view);
  else
    ToggleSortOrder(state, view);
  return true;
}

std::string_view SortKeyText(DirSort sort_key) {
  switch (sort_key) {
    case DirSort::kDos: return " DOS";
    case DirSort::kName: return " NAME";
    case DirSort::kExt: return " EXT";
    case DirSort::kSize: return " SIZE";
    case DirSort::kTime: return " TIME";
    default: return "";
  }
}

std::string_view SortOrderText(bool ascending) {
  return ascending ? " in ASCENDING order" : " in DESCENDING order";
}
