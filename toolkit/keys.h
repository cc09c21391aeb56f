// toolkit/keys.h: the keyboard and the mouse as one stream of one-byte key codes.
// Ordinary keys come as typed, extended keys as 128 + the PC scan code, and the mouse is a
// relative device: moves give 128-131, the right and left buttons 132 and 133.
// ReadKeyCode blocks until there is a code; Ctrl-C at a read ends the program (exit 255).
// On a terminal the pointer's last reported cell is the centre of each read, and a move or a click
// made while no read waited gives no code, as the PC centres its pointer at each read (see
// toolkit/mouse_relative.h for the thresholds, the held-button repeat and the wheel); keys typed
// meanwhile stay for the next reads. Keys with no code of the PC keyboard are skipped, and a lone
// Esc comes after a delay of 40 ms.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/key_input.h"
#include "toolkit/key_codes.h"

// The code of the capital for a-z (UpperChar); every other code stays.
KeyCode UpperKey(KeyCode key);

struct KeySettingsRecord {
  bool MousePresent = false;
  int16_t MouseColumnThreshold = 0;
  std::function<void()> KeyIdleHook = [] {};
  std::function<void(KeyCode&)> KeyResultHook = [](KeyCode&) {};
  bool KeyClick = false;
};
extern KeySettingsRecord KeySettings;

// The text cell of the last left click (1-based; 0, 0 before any), for the dialogs that move their
// bar to a clicked entry.
extern ClickCell KeyLastClick;

// True when the last code ReadKeyCode gave is a character typed on the keyboard, false for an
// extended key or a mouse event. A typed character 128-255 (ü is 129) has the code of an extended
// key or a mouse event (129 is the mouse moving down); this tells them apart. Set before
// KeyResultHook runs.
extern bool KeyLastTyped;

// The unit's start-up: `input` is the terminal, null in plain mode (no keyboard: a read then ends
// the program as when the terminal goes away). Sets MousePresent from the input,
// MouseColumnThreshold 1 with a mouse (else 0), both hooks to do nothing and KeyClick off; the
// Esc delay and the mouse repeat run on the input's clock.
void KeyStart(KeyInput* input = nullptr);

// Shows the screen (ScreenFlush) and waits for the next key press or mouse event, calling
// KeyIdleHook once per wake of the wait and KeyResultHook on the code. After a resize the whole
// screen is shown again. A terminal that goes away ends the program with exit code 129, as a
// hangup does.
KeyCode ReadKeyCode();

// When Ctrl-C was pressed since the last check: writes "^C" and a line end to the console and
// throws ProgramExit{255} (the work directory is not emptied). Long loops call it now and then.
void CheckBreak();
