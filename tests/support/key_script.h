// tests/support/key_script.h: key codes for a dialog under test, given to the key reader through
// its own seam, the key input: each code is typed as bytes that the decoder turns back into that
// code (Esc alone, with its delay passed; codes 127-255 as the UTF-8 of their code page 437
// characters), one code per read. A hook wrapped around KeyResultHook as it is when the script
// starts gives code 0 and says what codes 128-255 are: extended keys and mouse events, or with
// `high_codes_typed` characters typed on the keyboard (KeyLastTyped). Mouse codes come as codes, without a
// pointer: set KeyLastClick before a scripted 133 to click a cell. The other key settings and
// KeyLastClick stay as they were.
// KeyStart ends the script. When the codes run out, a read throws KeyScriptExhausted, so a
// dialog that wants more keys fails instead of waiting.
#pragma once

#include <vector>

#include "toolkit/keys.h"

struct KeyScriptExhausted {};

// Code 10 cannot be typed (a line feed reads as Enter) and throws std::invalid_argument.
void ScriptKeyCodes(std::vector<KeyCode> codes, bool high_codes_typed = false);
