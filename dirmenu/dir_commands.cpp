#include "dirmenu/dir_commands.h"

#include <string>

#include "dirmenu/dir_menu.h"
#include "dirmenu/dir_menu_settings.h"
#include "dirmenu/dir_path.h"
#include "dirmenu/file_list.h"

void ChooseEntry(DirMenuState& state) {
  const FileEntry* entry = EntryAt(state, state.Current);
  if (!entry) return;
  std::string name = EntryFileName(*entry);
  if (!IsDirectory(entry->Attr)) {
    state.Done = true;
    state.ResultName = state.Dir + name;
    return;
  }
  state.Dir = name == ".." ? ParentDir(state.Dir) : JoinDir(state.Dir, name);
  if (DirMenuSettings.PickDirectory) {
    state.Done = true;
    state.ResultName = StripBackslash(state.Dir);
    return;
  }
  ReleaseList(state);
  ReloadList(state);
}

void LeaveMenu(DirMenuState& state) {
  state.Done = true;
  state.ResultCode = kDirMenuEscaped;
  state.ResultName.clear();
}

// The commands below are not built yet: until then their keys do nothing, and the prompt of an
// empty list is left at once, as Esc leaves it.
void TypeFileName(DirMenuState&, KeyCode) {}
void ToggleFormat(DirMenuState&) {}
void ToggleZoom(DirMenuState&) {}
void ChangeDirectory(DirMenuState&) {}
void BackUpToParent(DirMenuState&) {}
void ShowHelp(DirMenuState&) {}

int NoFilesPrompt(DirMenuState&) { return kNoFilesLeft; }
