#include "dirmenu/dir_keys.h"

#include <algorithm>

#include "dirmenu/dir_box.h"
#include "dirmenu/dir_commands.h"
#include "dirmenu/dir_menu_result.h"
#include "dirmenu/dir_window.h"
#include "dirmenu/sort.h"
#include "toolkit/keys.h"

namespace {

// Entries are laid out C to a row: a row starts at p mod C = 1 and ends at p mod C = 0.
bool StartsRow(const DirMenuState& s, int p) { return s.Columns == 1 || p % s.Columns == 1; }
bool EndsRow(const DirMenuState& s, int p) { return p % s.Columns == 0; }

// The bar leaves entry K for `to`, scrolling one row when `to` is outside the box.
void StepBar(DirMenuState& s, int to) {
  DrawEntry(s, s.Current);
  s.Current = to;
  if (s.Current < s.FirstShown)
    ScrollUp(s);
  else if (s.Current > s.LastShown)
    ScrollDown(s);
  else
    DrawBar(s, s.Current);
}

void RowUp(DirMenuState& s) {
  if (s.Current > s.Columns) StepBar(s, s.Current - s.Columns);
}

void RowDown(DirMenuState& s) {
  if (s.Current + s.Columns <= s.EntryCount) StepBar(s, s.Current + s.Columns);
}

void PreviousEntry(DirMenuState& s) {
  if (s.Current > 1) StepBar(s, s.Current - 1);
}

void NextEntry(DirMenuState& s) {
  if (s.Current < s.EntryCount) StepBar(s, s.Current + 1);
}

// The mouse's sideways moves stay within the bar's row and the box.
void PreviousInRow(DirMenuState& s) {
  if (!StartsRow(s, s.Current)) MoveBar(s, s.Current - 1);
}

void NextInRow(DirMenuState& s) {
  if (!EndsRow(s, s.Current) && s.Current < s.LastShown) MoveBar(s, s.Current + 1);
}

void BarToFirstEntry(DirMenuState& s) {
  if (s.FirstShown == 1) {
    MoveBar(s, 1);
  } else {
    TopOfList(s);
    RedrawList(s);
  }
}

void HomeKey(DirMenuState& s) {
  if (s.Columns == 1)
    BarToFirstEntry(s);
  else if (!StartsRow(s, s.Current))
    MoveBar(s, s.Current - (s.Current - 1) % s.Columns);
}

void EndKey(DirMenuState& s) {
  if (s.Columns == 1) {
    if (s.EntryCount > s.LastShown)
      GoBottom(s);
    else
      MoveBar(s, s.EntryCount);
  } else if (!EndsRow(s, s.Current)) {
    MoveBar(s, std::min(s.Current + s.Columns - s.Current % s.Columns, s.LastShown));
  }
}

void CtrlHome(DirMenuState& s) {
  if (s.Current > 1) BarToFirstEntry(s);
}

void CtrlEnd(DirMenuState& s) {
  if (s.Current >= s.EntryCount) return;
  if (s.LastShown == s.EntryCount) {
    MoveBar(s, s.EntryCount);
    return;
  }
  s.LastShown = s.EntryCount;
  AlignLastPage(s);
  s.Current = s.EntryCount;
  RedrawList(s);
}

void PageUp(DirMenuState& s) {
  if (s.Current <= 1) return;
  const int page = s.Columns * s.VisibleRows;
  if (s.FirstShown > 1) s.FirstShown = std::max(s.FirstShown - page, 1);
  ComputeLastShown(s);
  s.Current = std::max(s.Current - page, 1);
  RedrawList(s);
}

void PageDown(DirMenuState& s) {
  if (s.Current >= s.EntryCount) return;
  const int page = s.Columns * s.VisibleRows;
  if (s.LastShown < s.EntryCount) {  // more entries below the box
    s.FirstShown += page;
    s.LastShown += page;
    s.Current += page;
    if (s.LastShown > s.EntryCount) {
      s.LastShown = s.EntryCount;
      AlignLastPage(s);
      while (s.Current < s.FirstShown) s.Current += s.Columns;
      if (s.Current > s.LastShown) s.Current = s.LastShown;
    }
    RedrawList(s);
    return;
  }
  // The last entry is in the box: a page down within it, or onto the last entry.
  DrawEntry(s, s.Current);
  if (s.Current + s.Columns > s.EntryCount)
    s.Current = s.LastShown;
  else
    s.Current = std::min(s.Current + page, s.LastShown);
  DrawBar(s, s.Current);
}

// A left click on an entry of the list area puts the bar on it first; anywhere else the button
// chooses the entry under the bar as it is.
void MoveBarToClickedEntry(DirMenuState& s) {
  const int column = KeyLastClick.Column, row = KeyLastClick.Row;
  if (column <= s.BoxLeft || column >= s.BoxRight) return;
  if (row <= s.SeparatorRow || row >= s.BoxBottom) return;
  const int list_column = std::min((column - s.BoxLeft - 1) / kShortEntryWidth, s.Columns - 1);
  const int clicked = s.FirstShown + (row - s.SeparatorRow - 1) * s.Columns + list_column;
  if (clicked <= s.LastShown && clicked != s.Current) MoveBar(s, clicked);
}

void DispatchKey(DirMenuState& s, KeyCode key, KeyCode typed, DirMenuView& view) {
  // A character 128-255 typed on the keyboard (ü) shares its code with a key or a mouse event (the
  // mouse moving down); typed, it starts a name as the printable ASCII characters do.
  if (KeyLastTyped && key >= 128) {
    TypeFileName(s, typed, view);
    return;
  }
  if (SortCommand(s, key, view)) return;
  switch (key) {
    case kMouseLeftButton: MoveBarToClickedEntry(s); [[fallthrough]];
    case kKeyEnter: ChooseEntry(s, view); break;
    case kKeyEsc: case kMouseRightButton: LeaveMenu(s); break;
    case kKeySpace: ToggleFormat(s, view); break;
    case kKeyUp: case kMouseUp: RowUp(s); break;
    case kKeyDown: case kMouseDown: RowDown(s); break;
    case kKeyLeft: PreviousEntry(s); break;
    case kKeyRight: NextEntry(s); break;
    case kMouseLeft: PreviousInRow(s); break;
    case kMouseRight: NextInRow(s); break;
    case kKeyHome: HomeKey(s); break;
    case kKeyEnd: EndKey(s); break;
    case kKeyPgUp: PageUp(s); break;
    case kKeyPgDn: PageDown(s); break;
    case kKeyCtrlHome: CtrlHome(s); break;
    case kKeyCtrlEnd: CtrlEnd(s); break;
    case kKeyF1: ShowHelp(s); break;
    case kKeyAltZ: ToggleZoom(s, view); break;
    case kKeyAltC: ChangeDirectory(s, view); break;
    case kKeyAltB: BackUpToParent(s, view); break;
    default:
      if (key >= 33 && key <= 126) TypeFileName(s, typed, view);
      break;
  }
}

// While the list is empty the prompt asks for a name or a new listing; false when it ended the
// menu.
bool PromptWhileEmpty(DirMenuState& s, DirMenuView& view) {
  while (s.EntryCount == 0) {
    switch (NoFilesPrompt(s, view)) {
      case NoFilesResult::kChosen:
        s.Done = true;
        return false;
      case NoFilesResult::kLeft:
        s.ResultCode = kDirMenuNoFiles;
        s.ResultName.clear();
        s.Done = true;
        return false;
      case NoFilesResult::kRetry:
        break;
    }
  }
  return true;
}

}  // namespace

void KeyLoop(DirMenuState& state, DirMenuView& view) {
  state.Done = false;
  if (!PromptWhileEmpty(state, view)) return;
  while (!state.Done) {
    const KeyCode typed = ReadKeyCode();
    // Names are case-sensitive here, so the file-name prompt gets the character as typed.
    const KeyCode key = UpperKey(typed);
    DispatchKey(state, key, typed, view);
    if (!state.Done && !PromptWhileEmpty(state, view)) return;
  }
}

void MoveBar(DirMenuState& state, int j) {
  DrawEntry(state, state.Current);
  state.Current = j;
  DrawBar(state, state.Current);
}

void ScrollDown(DirMenuState& state) {
  state.FirstShown += state.Columns;
  ComputeLastShown(state);
  RedrawList(state);
}

void ScrollUp(DirMenuState& state) {
  state.FirstShown -= state.Columns;
  ComputeLastShown(state);
  RedrawList(state);
}

void GoBottom(DirMenuState& state) {
  state.FirstShown = state.EntryCount - state.VisibleRows + 1;
  state.LastShown = state.EntryCount;
  state.Current = state.EntryCount;
  RedrawList(state);
}
