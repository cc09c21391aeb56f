#include "toolkit/keys.h"

#include <deque>
#include <utility>

#include "platform/run_time_error.h"
#include "platform/signals.h"
#include "toolkit/console.h"
#include "toolkit/screen.h"

KeySettingsRecord KeySettings;
ClickCell KeyLastClick;

namespace {

struct KeyState {
  KeyInput* input = nullptr;
  bool scripted = false;
  std::deque<KeyCode> script;
};

KeyState keys;

KeyCode Finish(KeyCode code) {
  KeySettings.KeyResultHook(code);
  return code;
}

}  // namespace

void KeyStart(KeyInput* input) {
  keys = KeyState{};
  keys.input = input;
  KeySettings = KeySettingsRecord{};
  KeySettings.MousePresent = input && input->MouseAvailable();
  KeySettings.MouseColumnThreshold = KeySettings.MousePresent ? 1 : 0;
  KeyLastClick = ClickCell{};
}

void ScriptKeyCodes(std::vector<KeyCode> codes) {
  keys.scripted = true;
  keys.script.assign(codes.begin(), codes.end());
}

void CheckBreak() {
  if (!TakeBreakRequest()) return;
  ConsoleWriteLine("^C");
  throw ProgramExit{255};
}

KeyCode ReadKeyCode() {
  CheckBreak();
  if (keys.scripted || !keys.input) {
    if (keys.script.empty()) throw KeyScriptExhausted{};
    KeySettings.KeyIdleHook();
    KeyCode code = keys.script.front();
    keys.script.pop_front();
    return Finish(code);
  }
  throw KeyScriptExhausted{};
}
