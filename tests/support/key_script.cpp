#include "tests/support/key_script.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/cp437.h"
#include "platform/key_input.h"

namespace {

// The bytes a terminal sends for `code`.
std::string BytesOf(KeyCode code) {
  if (code == '\n') throw std::invalid_argument("no key sends code 10");
  // No byte gives 0, and 7Fh gives Backspace: sent as Ctrl-A, which the result hook replaces.
  if (code == 0 || code == 0x7F) return "\x01";
  if (code < 0x7F) return std::string(1, static_cast<char>(code));
  return Cp437ToUtf8(std::string(1, static_cast<char>(code)));
}

// One code's bytes at each read; every wait (only Esc waits, for its delay) times out at once.
struct CodeScript : KeyInput {
  Wake WaitForInput(int timeout_ms, std::string*) override {
    if (timeout_ms < 0) throw KeyScriptExhausted{};  // a wait without end: nothing more will come
    now_ms += timeout_ms;
    return Wake::kTimeout;
  }
  void TakeWaitingBytes(std::string* bytes) override {
    if (codes.empty()) throw KeyScriptExhausted{};
    *bytes += BytesOf(codes.front());
    replace_next = codes.front() == 0 || codes.front() == 0x7F ? std::optional(codes.front()) : std::nullopt;
    codes.pop_front();
  }
  bool MouseAvailable() const override { return false; }
  int64_t NowMs() const override { return now_ms; }

  std::deque<KeyCode> codes;
  std::optional<KeyCode> replace_next;  // the code the result hook gives for the Ctrl-A just sent
  bool high_codes_typed = false;
  int64_t now_ms = 0;
};

CodeScript script;

}  // namespace

void ScriptKeyCodes(std::vector<KeyCode> codes, bool high_codes_typed) {
  for (KeyCode code : codes) BytesOf(code);  // refuse a script that cannot be typed, before anything changes
  const KeySettingsRecord settings = KeySettings;
  const ClickCell click = KeyLastClick;
  KeyStart(&script);
  KeySettings = settings;
  KeyLastClick = click;
  script.codes.assign(codes.begin(), codes.end());
  script.high_codes_typed = high_codes_typed;
  // A hook may already be this wrapper, from an earlier script: each reads the script's state.
  KeySettings.KeyResultHook = [given = settings.KeyResultHook](KeyCode& code) {
    if (auto replaced = std::exchange(script.replace_next, std::nullopt)) code = *replaced;
    if (code >= 128) KeyLastTyped = script.high_codes_typed;  // each code comes typed as a character
    given(code);
  };
}
