// dirmenu/dir_commands.h: the Directory Menu's commands beyond bar movement, one function per key
// of the key loop (dir_keys.h), and the prompt of an empty list. Each command checks its own
// setting (AllowFormatToggle, AllowZoom, AllowDirChange, AllowHelp, AllowTyping) and does nothing
// when it is off. A command that ends the menu sets Done, ResultName and, for Esc, ResultCode.
// The prompt and help boxes copy the whole screen onto DirMenuHeap before they draw and put it
// back when they close; when the heap cannot hold the copy they are not shown. Commands read lists
// through the model units and redraw the box through the view they are given. Typed names and
// paths keep the case typed; the prompts edit in code page 437, as the menu shows names, and a
// typed text is used on disk as its UTF-8.
#pragma once

#include <optional>
#include <string>

#include "dirmenu/dir_menu_state.h"
#include "dirmenu/dir_view.h"
#include "toolkit/keys.h"

// Enter or the left button on the entry at Current: a file ends the menu with Dir + its name; a
// directory is listed with the same mask (".." lists the parent), or ends the menu as the result
// with PickDirectory (without its final "/", except for the root "/").
void ChooseEntry(DirMenuState& state, DirMenuView& view);
// Esc or the right button: code 1 and an empty result.
void LeaveMenu(DirMenuState& state);
// A printable character (33-126, or 128-255 typed on the keyboard: KeyLastTyped), as typed: the
// file-name prompt starting with it. A text ending in ":" gets "*.*"; one with "*" or "?", or
// ending in "/", is listed; any other ends the menu. A text without "/" or ":" is taken in Dir
// (a mask such as "*.qwk" lists the directory on screen, a name ends the menu with Dir + it); one
// with them stands as typed.
void TypeFileName(DirMenuState& state, KeyCode first, DirMenuView& view);
// Space: the long and the short format, on the page that holds the bar.
void ToggleFormat(DirMenuState& state, DirMenuView& view);
// Alt-Z: the box down to ZoomBottom (when that is below it and on the screen) and back.
void ToggleZoom(DirMenuState& state, DirMenuView& view);
// Alt-C: the prompt for a new directory and mask; a listing that comes out empty sounds a tone
// and the old listing comes back.
void ChangeDirectory(DirMenuState& state, DirMenuView& view);
// Alt-B: the parent directory (nothing at the root "/").
void BackUpToParent(DirMenuState& state, DirMenuView& view);
// F1: the help box with the keys and the current sort, order and zoom, until any key.
void ShowHelp(DirMenuState& state);

// The file-name prompt box: the text typed (in UTF-8), or "" after Esc or when the box cannot be shown. With
// `first` the text starts as that character and the title offers Esc; without it the title says
// that the list is empty.
std::string PromptFileName(DirMenuState& state, std::optional<char> first);

// Results of the prompt of an empty list.
enum class NoFilesResult {
  kChosen = 0,  // a name was given: ResultName holds the path
  kRetry = 1,   // a new directory or mask was read; the list may still be empty
  kLeft = 99,   // Esc or an empty name: the menu ends with code 3
};
NoFilesResult NoFilesPrompt(DirMenuState& state, DirMenuView& view);
