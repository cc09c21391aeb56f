// dirmenu/dir_commands.h: the Directory Menu's commands beyond bar movement, one function per key
// of the key loop (dir_keys.h), and the prompt of an empty list. Each command checks its own
// setting (AllowFormatToggle, AllowZoom, AllowDirChange, AllowHelp, AllowTyping) and does nothing
// when it is off. A command that ends the menu sets Done, ResultName and, for Esc, ResultCode.
#pragma once

#include "dirmenu/dir_menu_state.h"
#include "toolkit/keys.h"

// Enter or the left button on the entry at Current: a file ends the menu with Dir + its name; a
// directory is listed with the same mask (".." lists the parent), or ends the menu as the result
// with PickDirectory.
void ChooseEntry(DirMenuState& state);
// Esc or the right button: code 1 and an empty result.
void LeaveMenu(DirMenuState& state);
// A printable character (33-126, as typed): the file-name prompt starting with it.
void TypeFileName(DirMenuState& state, KeyCode first);
// Space: the long and the short format.
void ToggleFormat(DirMenuState& state);
// Alt-Z: the box down to ZoomBottom and back.
void ToggleZoom(DirMenuState& state);
// Alt-C: the prompt for a new drive, directory or mask.
void ChangeDirectory(DirMenuState& state);
// Alt-B: the parent directory (nothing at a root).
void BackUpToParent(DirMenuState& state);
// F1: the help box, until any key.
void ShowHelp(DirMenuState& state);

// Results of the prompt of an empty list.
constexpr int kNoFilesChosen = 0;  // a name was given: ResultName holds the path
constexpr int kNoFilesRetry = 1;   // a new directory or mask was read; the list may still be empty
constexpr int kNoFilesLeft = 99;   // Esc or an empty name: the menu ends with code 3
int NoFilesPrompt(DirMenuState& state);
