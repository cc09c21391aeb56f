// toolkit/key_decode.h: turns the bytes a terminal sends into keys and mouse reports.
// Pure: no I/O and no clock. The caller says whether the Esc delay has passed since the last
// byte arrived; until then a lone Esc or a cut-off sequence asks for more bytes.
// Keys come as the PC keyboard reports them: an ordinary character, or an extended key as its
// scan code, which KeyCodeOfScanCode turns into a key code or drops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "toolkit/key_codes.h"

struct MouseReport {
  enum class ActionKind { kPress, kRelease, kMotion, kWheelUp, kWheelDown };
  ActionKind Action = ActionKind::kMotion;
  int Button = -1;  // 0 left, 1 middle, 2 right; -1 none or not said (a motion, an old-style release)
  int Column = 1;   // 1-based text cell
  int Row = 1;
};

struct DecodedInput {
  enum class InputKind {
    kNeedMore,  // a sequence may still go on: wait for more bytes or the Esc delay
    kChar,      // an ordinary character in `Code`
    kScan,      // an extended key: `Scan` is its PC scan code
    kMouse,     // a mouse report
    kNothing,   // bytes with no key (an unknown sequence, a character outside code page 437)
  };
  InputKind Kind = InputKind::kNeedMore;
  size_t Used = 0;  // bytes taken from the front of the input
  KeyCode Code = 0;
  int Scan = 0;
  MouseReport Mouse;
};

DecodedInput DecodeInput(std::string_view bytes, bool esc_timed_out);

// 128 + scan for 15, 16-25, 30-38, 44-50, 59-68, 71-73, 75, 77 and 79-127; scan + 6 for 128-140;
// nothing (the key is dropped) for every other scan code.
std::optional<KeyCode> KeyCodeOfScanCode(int scan);
