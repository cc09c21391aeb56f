#include "toolkit/keys.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/run_time_error.h"
#include "platform/signals.h"
#include "toolkit/console.h"
#include "toolkit/key_decode.h"
#include "toolkit/mouse_relative.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"

KeySettingsRecord KeySettings;
ClickCell KeyLastClick;
bool KeyLastTyped = false;

namespace {

// How long a lone Esc (or a sequence cut off after it) waits for the rest of a key sequence.
constexpr int kEscDelayMs = 40;
// The terminal went away without a hangup signal: end as the hangup would.
constexpr int kExitTerminalGone = 128 + 1;

struct KeyState {
  KeyInput* Input = nullptr;
  std::string Pending;  // bytes read but not yet decoded
  RelativeMouse Mouse;
};

KeyState keys;

int64_t NowMs() { return keys.Input->NowMs(); }

// The click of a key read, when KeyClick asks for it: the terminal has only its bell.
void KeyClickSound() {
  if (KeySettings.KeyClick)
    if (Display* display = ScreenDisplay()) display->Bell();
}

// One pass over the decoded bytes: the first code they give, if any.
std::optional<KeyCode> DecodePending(bool esc_timed_out) {
  while (!keys.Pending.empty()) {
    DecodedInput in = DecodeInput(keys.Pending, esc_timed_out);
    if (in.Kind == DecodedInput::InputKind::kNeedMore) return std::nullopt;
    keys.Pending.erase(0, in.Used);
    switch (in.Kind) {
      case DecodedInput::InputKind::kChar:
        KeyClickSound();
        KeyLastTyped = true;
        return in.Code;
      case DecodedInput::InputKind::kScan:
        if (auto code = KeyCodeOfScanCode(in.Scan)) {
          KeyClickSound();
          return code;
        }
        break;
      case DecodedInput::InputKind::kMouse:
        if (!KeySettings.MousePresent) break;
        if (auto code = MouseOnReport(&keys.Mouse, in.Mouse, KeySettings.MouseColumnThreshold, NowMs(),
                                      &KeyLastClick))
          return code;
        break;
      default: break;
    }
  }
  return std::nullopt;
}

// The mouse reports among the bytes the terminal sent before this read: the pointer is centred at
// each read, so they only set where the pointer and the buttons are. Keys and wheel turns stay.
void NoteEarlierMouseReports() {
  std::string kept;
  std::string_view rest = keys.Pending;
  const int64_t now = NowMs();
  while (!rest.empty()) {
    const DecodedInput in = DecodeInput(rest, false);
    if (in.Kind == DecodedInput::InputKind::kNeedMore) break;
    const bool wheel = in.Mouse.Action == MouseReport::ActionKind::kWheelUp ||
                       in.Mouse.Action == MouseReport::ActionKind::kWheelDown;
    if (in.Kind == DecodedInput::InputKind::kMouse && !wheel)
      MouseNoteEarlierReport(&keys.Mouse, in.Mouse, now, &KeyLastClick);
    else
      kept.append(rest.substr(0, in.Used));
    rest.remove_prefix(in.Used);
  }
  kept.append(rest);
  keys.Pending = std::move(kept);
}

KeyCode ReadFromTerminal() {
  // Before the screen shows what this read answers: what comes after it is the operator's reply.
  keys.Input->TakeWaitingBytes(&keys.Pending);
  if (KeySettings.MousePresent) NoteEarlierMouseReports();
  ScreenFlush();
  MouseBeginRead(&keys.Mouse);
  KeyLastTyped = false;
  bool esc_timed_out = false;
  for (;;) {
    KeySettings.KeyIdleHook();
    if (auto code = DecodePending(esc_timed_out)) return *code;
    esc_timed_out = false;
    const int64_t now = NowMs();
    int timeout = KeySettings.MousePresent ? MouseRepeatDelay(keys.Mouse, now) : -1;
    if (timeout == 0) return MouseTakeRepeat(&keys.Mouse, now);
    const bool partial = !keys.Pending.empty();
    if (partial) timeout = timeout < 0 ? kEscDelayMs : std::min(timeout, kEscDelayMs);
    switch (keys.Input->WaitForInput(timeout, &keys.Pending)) {
      case KeyInput::Wake::kTimeout: esc_timed_out = partial; break;
      case KeyInput::Wake::kResized: ScreenFlush(true); break;
      case KeyInput::Wake::kClosed: throw ProgramExit{kExitTerminalGone};
      default: break;
    }
    CheckBreak();
  }
}

}  // namespace

KeyCode UpperKey(KeyCode key) { return static_cast<KeyCode>(UpperChar(static_cast<char>(key))); }

void KeyStart(KeyInput* input) {
  keys = KeyState{};
  keys.Input = input;
  KeySettings = KeySettingsRecord{};
  KeySettings.MousePresent = input && input->MouseAvailable();
  KeySettings.MouseColumnThreshold = KeySettings.MousePresent ? 1 : 0;
  KeyLastClick = ClickCell{};
  KeyLastTyped = false;
}

void CheckBreak() {
  if (!TakeBreakRequest()) return;
  ConsoleWriteLine("^C");
  throw ProgramExit{kCtrlBreakExit};
}

KeyCode ReadKeyCode() {
  CheckBreak();
  if (!keys.Input) throw ProgramExit{kExitTerminalGone};
  KeyCode code = ReadFromTerminal();
  KeySettings.KeyResultHook(code);
  return code;
}
