#include "dirmenu/dir_menu.h"

#include "dirmenu/dir_menu_hooks.h"
#include "dirmenu/dir_menu_state.h"
#include "dirmenu/file_list.h"
#include "dirmenu/screen_copy.h"
#include "platform/files.h"
#include "toolkit/winkit.h"

namespace {

// Gives the heap back to the call's mark on every way out, Ctrl-Break included.
struct HeapGiveBack {
  ArenaMark mark;
  ~HeapGiveBack() { DirMenuHeap.Release(mark); }
};

void PutBack(DirMenuState& state, bool restore_screen) {
  if (restore_screen) PutScreenCopyBack(*state.ScreenCopy);
  const SavedCursorRecord& cursor = state.SavedCursor;
  WinCursorGoto(cursor.column, cursor.row);
  WinCursorShape(cursor.top, cursor.bottom);
}

}  // namespace

void DirectoryMenu(std::string* chosen_name, std::string_view search_spec, int16_t* result_code) {
  const DirMenuSettingsRecord& settings = DirMenuSettings;
  DirMenuState state;
  state.Spec = std::string(search_spec);
  state.HeapMark = DirMenuHeap.Mark();
  state.ListMark = state.HeapMark;
  HeapGiveBack give_back{state.HeapMark};

  OutOfMemory = false;
  state.Zoomed = false;
  state.LongView = settings.LongFormat;
  state.Ascending = settings.SortOrder == 1;
  state.SortKey = settings.SortBy;
  state.Columns = state.LongView ? 1 : settings.ShortColumns;

  state.ScreenCopy = TakeScreenCopy();
  if (!state.ScreenCopy) {
    OutOfMemory = true;
    *result_code = kDirMenuNoMemory;
    return;
  }
  SavedCursorRecord& cursor = state.SavedCursor;
  WinCursorRead(&cursor.column, &cursor.row, &cursor.top, &cursor.bottom);
  WinCursorOff();

  if (CurrentDirectoryOf("", &state.MenuStartDir) != kDosOk) {
    PutBack(state, true);
    *result_code = kDirMenuNoCurrentDir;
    return;
  }
  state.ResultCode = kDirMenuChosen;
  SplitSpec(state);
  DirMenuHooks.ComputeLayout(state);
  state.ShortBottom = state.BoxBottom;
  ReloadList(state);
  if (OutOfMemory) {
    // The caller reports code 2 on a clean screen, whatever RestoreOnExit says.
    PutBack(state, true);
    *result_code = kDirMenuNoMemory;
    return;
  }
  DirMenuHooks.KeyLoop(state);
  PutBack(state, settings.RestoreOnExit);
  *result_code = state.ResultCode;
  *chosen_name = state.ResultName;
}
