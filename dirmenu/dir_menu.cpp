/*
 * Runs one menu call from saving the screen to handing back the choice. RunCall copies the
 * settings into a fresh state, saves screen and cursor, splits the spec, has the view lay out the
 * box, reads the list and passes control to the key loop, all on the same DirMenuState. PutBack
 * reads the saved screen from the heap, so it has to run before the call's mark is released.
 */
#include "dirmenu/dir_menu.h"

#include "dirmenu/dir_menu_state.h"
#include "dirmenu/dir_screen_view.h"
#include "dirmenu/file_list.h"
#include "dirmenu/screen_copy.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "toolkit/winkit.h"

namespace {

// Gives the heap back to the call's mark on every way out, Ctrl-Break included.
struct HeapGiveBack {
  ArenaMark Mark;
  ~HeapGiveBack() { DirMenuHeap.Release(Mark); }
};

void PutBack(DirMenuState& state, bool restore_screen) {
  if (restore_screen) PutScreenCopyBack(*state.ScreenCopy);
  const SavedCursorRecord& cursor = state.SavedCursor;
  WinCursorGoto(cursor.Column, cursor.Row);
  WinCursorShape(cursor.Top, cursor.Bottom);
}

// The call itself; DirectoryMenu hands out what of its state outlives it.
void RunCall(DirMenuState& state, std::string* chosen_name, std::string_view search_spec,
             DirMenuResult* result_code, DirMenuView& view) {
  const DirMenuSettingsRecord& settings = DirMenuSettings;
  state.Spec = std::string(search_spec);
  state.HeapMark = DirMenuHeap.Mark();
  state.ListMark = state.HeapMark;
  // From here on each return releases the heap when the scope closes, which is after PutBack has
  // used the screen copy.
  HeapGiveBack give_back{state.HeapMark};

  state.Zoomed = false;
  state.LongView = settings.LongFormat;
  state.Ascending = settings.SortOrder == DirSortOrder::kAscending;
  state.SortKey = settings.SortBy;
  state.Columns = state.LongView ? 1 : settings.ShortColumns;

  state.ScreenCopy = TakeScreenCopy();
  // The cursor is neither read nor hidden yet, so this way out needs no PutBack, while the later
  // failures do.
  if (!state.ScreenCopy) {
    state.OutOfMemory = true;
    *result_code = kDirMenuNoMemory;
    return;
  }
  SavedCursorRecord& cursor = state.SavedCursor;
  WinCursorRead(&cursor.Column, &cursor.Row, &cursor.Top, &cursor.Bottom);
  WinCursorOff();

  if (CurrentDirectoryOf("", &state.MenuStartDir) != kDosOk) {
    PutBack(state, true);
    *result_code = kDirMenuNoCurrentDir;
    return;
  }
  state.ResultCode = kDirMenuChosen;
  SplitSpec(state);
  view.ComputeLayout(state);
  // Zoomed is still false, so this BoxBottom is the bottom row of the unzoomed box.
  state.ShortBottom = state.BoxBottom;
  ReloadList(state, view);
  if (state.OutOfMemory) {
    // The caller reports code 2 on a clean screen, whatever RestoreOnExit says.
    PutBack(state, true);
    *result_code = kDirMenuNoMemory;
    return;
  }
  view.KeyLoop(state);
  PutBack(state, settings.RestoreOnExit);
  *result_code = state.ResultCode;
  *chosen_name = state.ResultName;
}

}  // namespace

void RunDirectoryMenu(std::string* chosen_name, std::string_view search_spec, DirMenuResult* result_code,
                      DirMenuView& view) {
  DirMenuState state;
  RunCall(state, chosen_name, search_spec, result_code, view);
  // RunCall's early returns come through here as well, so the flag is also handed out when the
  // call failed.
  OutOfMemory = state.OutOfMemory;
}

void DirectoryMenu(std::string* chosen_name, std::string_view search_spec, DirMenuResult* result_code) {
  DirMenuHeap.SetBudget(DirMenuBudgetFor(AvailableMemoryBytes()));
  DirScreenView screen;
  RunDirectoryMenu(chosen_name, search_spec, result_code, screen);
}
