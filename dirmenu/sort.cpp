#include "dirmenu/sort.h"

#include <utility>

#include "dirmenu/dir_menu_hooks.h"
#include "dirmenu/dir_menu_settings.h"
#include "dirmenu/file_list.h"
#include "toolkit/screen.h"

namespace {

// Negative, 0 or positive as a is before, equal to or after b: one text field, then another.
int CompareTexts(std::string_view a1, std::string_view b1, std::string_view a2, std::string_view b2) {
  int first = a1.compare(b1);  // char_traits<char> compares as unsigned bytes
  return first != 0 ? first : a2.compare(b2);
}

void ExchangeContents(FileEntry& a, FileEntry& b) {
  std::swap(a.Name, b.Name);
  std::swap(a.Ext, b.Ext);
  std::swap(a.Size, b.Size);
  std::swap(a.Time, b.Time);
  std::swap(a.Attr, b.Attr);
  std::swap(a.Order, b.Order);
}

void SelectSortKey(DirMenuState& state, int sort_key) {
  if (sort_key == state.SortKey) return;
  state.SortKey = sort_key;
  Resort(state);
}

void ToggleSortOrder(DirMenuState& state) {
  state.Ascending = !state.Ascending;
  GoTop(state);
}

}  // namespace

bool EntryGreater(int sort_key, const FileEntry& a, const FileEntry& b) {
  switch (sort_key) {
    case kSortDos:
      return a.Order > b.Order;
    case kSortName:
      return CompareTexts(a.Name, b.Name, a.Ext, b.Ext) > 0;
    case kSortExt:
      return CompareTexts(a.Ext, b.Ext, a.Name, b.Name) > 0;
    case kSortSize:
      return a.Size > b.Size;
    case kSortTime:
      return a.Time > b.Time;  // unsigned, so dates from 2044 on sort after the earlier ones
    default:
      return false;
  }
}

void SortList(DirMenuState& state) {
  for (int gap = state.EntryCount / 2; gap != 0; gap /= 2) {
    bool exchanged;
    do {
      exchanged = false;
      FileEntry* a = state.FirstEntry;
      FileEntry* b = a;
      for (int i = 0; i < gap; ++i) b = b->Next;
      for (int k = 1; k <= state.EntryCount - gap; ++k) {
        if (k > 1) {
          a = a->Next;
          b = b->Next;
        }
        if (EntryGreater(state.SortKey, *a, *b)) {
          ExchangeContents(*a, *b);
          exchanged = true;
        }
      }
      CheckBreak();
    } while (exchanged);
  }
}

void Resort(DirMenuState& state) {
  const DirMenuSettingsRecord& s = DirMenuSettings;
  BlankArea(state.BoxLeft + 1, state.SeparatorRow + 1, state.BoxRight - 1, state.BoxBottom - 1,
            s.FileFg, s.ListBg);
  ShowListMessage(state, "Sorting files", true);
  SortList(state);
  GoTop(state);
}

bool SortCommand(DirMenuState& state, KeyCode key) {
  int sort_key;
  switch (key) {
    case kKeyAltD: sort_key = kSortDos; break;
    case kKeyAltN: sort_key = kSortName; break;
    case kKeyAltE: sort_key = kSortExt; break;
    case kKeyAltS: sort_key = kSortSize; break;
    case kKeyAltT: sort_key = kSortTime; break;
    case kKeyAltO: sort_key = 0; break;
    default: return false;
  }
  if (!DirMenuSettings.AllowSort) return true;
  if (sort_key == 0)
    ToggleSortOrder(state);
  else
    SelectSortKey(state, sort_key);
  return true;
}

std::string_view SortKeyText(int sort_key) {
  switch (sort_key) {
    case kSortDos: return " DOS";
    case kSortName: return " NAME";
    case kSortExt: return " EXT";
    case kSortSize: return " SIZE";
    case kSortTime: return " TIME";
    default: return "";
  }
}

std::string_view SortOrderText(bool ascending) {
  return ascending ? " in ASCENDING order" : " in DESCENDING order";
}
