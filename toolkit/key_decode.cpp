#include "toolkit/key_decode.h"

#include <string>

#include "platform/cp437.h"

namespace {

using Kind = DecodedInput::InputKind;

constexpr char kEsc = '\x1b';
// Longer parameter runs are garbage, not keys: they are dropped instead of waited for.
constexpr size_t kMaxSequence = 32;

DecodedInput Char(size_t used, KeyCode code) {
  DecodedInput d;
  d.Kind = Kind::kChar;
  d.Used = used;
  d.Code = code;
  return d;
}

DecodedInput Scan(size_t used, int scan) {
  DecodedInput d;
  d.Kind = scan ? Kind::kScan : Kind::kNothing;
  d.Used = used;
  d.Scan = scan;
  return d;
}

DecodedInput Nothing(size_t used) { return Scan(used, 0); }

DecodedInput NeedMore() { return DecodedInput{}; }

// The modifiers of the xterm form "CSI 1 ; m X": m - 1 holds shift 1, alt 2, ctrl 4, meta 8.
struct Modifiers {
  bool Shift = false, Alt = false, Ctrl = false;
};

Modifiers ModifiersOf(int parameter) {
  int bits = parameter > 1 ? parameter - 1 : 0;
  return {(bits & 1) != 0, (bits & 10) != 0, (bits & 4) != 0};
}

// Scan codes of a key alone, with Ctrl and with Alt (0: the keyboard has none). Shift adds
// nothing to these keys.
struct NavScans {
  int Plain, Ctrl, Alt;
};
constexpr NavScans kUp{72, 141, 152}, kDown{80, 145, 160}, kRight{77, 116, 157}, kLeft{75, 115, 155},
    kHome{71, 119, 151}, kEnd{79, 117, 159}, kPgUp{73, 132, 153}, kPgDn{81, 118, 161}, kIns{82, 146, 162},
    kDel{83, 147, 163}, kCentre{76, 143, 0};

int NavScan(const NavScans& key, Modifiers m) {
  if (m.Ctrl && m.Alt) return 0;
  if (m.Ctrl) return key.Ctrl;
  if (m.Alt) return key.Alt;
  return key.Plain;
}

// F1-F12. Ctrl and Alt with F11 and F12 give nothing: their codes would be those of Shift-Tab
// and Alt-Q, Alt-W, Alt-E, which the dialogs act on.
int FunctionScan(int n, Modifiers m) {
  if (n < 1 || n > 12 || (m.Ctrl && m.Alt)) return 0;
  if (n <= 10) return m.Ctrl ? 93 + n : m.Alt ? 103 + n : m.Shift ? 83 + n : 58 + n;
  if (m.Ctrl || m.Alt) return 0;
  return (m.Shift ? 135 : 133) + (n - 11);
}

// The key of "CSI n ~" (also rxvt's "CSI n ^" etc., whose modifiers the caller sets).
int TildeScan(int n, Modifiers m) {
  switch (n) {
    case 1: case 7: return NavScan(kHome, m);
    case 2: return NavScan(kIns, m);
    case 3: return NavScan(kDel, m);
    case 4: case 8: return NavScan(kEnd, m);
    case 5: return NavScan(kPgUp, m);
    case 6: return NavScan(kPgDn, m);
    case 11: case 12: case 13: case 14: case 15: return FunctionScan(n - 10, m);
    case 17: case 18: case 19: case 20: case 21: return FunctionScan(n - 11, m);
    case 23: case 24: return FunctionScan(n - 12, m);
    default: return 0;
  }
}

// The key of a final letter of CSI or SS3 ("CSI A", "ESC O P", "CSI 1;5 D").
int LetterScan(char final, Modifiers m) {
  switch (final) {
    case 'A': return NavScan(kUp, m);
    case 'B': return NavScan(kDown, m);
    case 'C': return NavScan(kRight, m);
    case 'D': return NavScan(kLeft, m);
    case 'H': return NavScan(kHome, m);
    case 'F': return NavScan(kEnd, m);
    case 'E': return NavScan(kCentre, m);
    case 'P': case 'Q': case 'R': case 'S': return FunctionScan(final - 'P' + 1, m);
    case 'Z': return m.Alt || m.Ctrl ? 0 : 15;  // Shift-Tab
    // rxvt: lower-case letters are the arrows with Shift (after CSI) or Ctrl (after SS3).
    case 'a': return NavScan(kUp, m);
    case 'b': return NavScan(kDown, m);
    case 'c': return NavScan(kRight, m);
    case 'd': return NavScan(kLeft, m);
    default: return 0;
  }
}

// The scan code that Alt gives with a typed character, 0 when there is none.
int AltScan(uint8_t c) {
  static constexpr int kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                       49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  static constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";
  if (auto at = kShiftedDigits.find(static_cast<char>(c)); at != std::string_view::npos)
    return at == 0 ? 129 : 120 + static_cast<int>(at) - 1;
  switch (c) {
    case '0': return 129;
    case '-': case '_': return 130;
    case '=': case '+': return 131;
    case '[': case '{': return 26;
    case ']': case '}': return 27;
    case ';': case ':': return 39;
    case '\'': case '"': return 40;
    case '`': case '~': return 41;
    case '\\': case '|': return 43;
    case ',': case '<': return 51;
    case '.': case '>': return 52;
    case '/': case '?': return 53;
    case ' ': return 57;
    case 8: case 127: return 14;
    case 9: return 165;
    case 10: case 13: return 28;
    default: return 0;
  }
}

// Numbers of a parameter run "1;5"; missing ones are 0.
struct Parameters {
  int Values[4] = {0, 0, 0, 0};
  int Count = 0;
};

Parameters ParametersOf(std::string_view run) {
  Parameters p;
  p.Count = 1;
  for (char c : run) {
    if (c == ';') {
      if (p.Count < 4) ++p.Count;
    } else if (c >= '0' && c <= '9') {
      int& v = p.Values[p.Count - 1];
      if (v < 100000) v = v * 10 + (c - '0');
    }
  }
  return p;
}

DecodedInput SgrMouse(const Parameters& p, char final, size_t used) {
  if (p.Count != 3) return Nothing(used);
  DecodedInput d;
  d.Kind = Kind::kMouse;
  d.Used = used;
  int b = p.Values[0];
  d.Mouse.Column = p.Values[1];
  d.Mouse.Row = p.Values[2];
  if (b & 128) return Nothing(used);  // buttons 8-11 (back, forward): no button of the PC mouse
  if (b & 64) {
    if ((b & 3) > 1) return Nothing(used);  // sideways wheel
    d.Mouse.Action = (b & 1) ? MouseReport::ActionKind::kWheelDown : MouseReport::ActionKind::kWheelUp;
    return d;
  }
  d.Mouse.Button = (b & 3) == 3 ? -1 : (b & 3);
  if (b & 32)
    d.Mouse.Action = MouseReport::ActionKind::kMotion;
  else
    d.Mouse.Action = final == 'M' ? MouseReport::ActionKind::kPress : MouseReport::ActionKind::kRelease;
  return d;
}

// The old mouse form "CSI M b x y", each a byte of value + 32.
DecodedInput LegacyMouse(std::string_view bytes) {
  Parameters p;
  p.Count = 3;
  p.Values[0] = static_cast<uint8_t>(bytes[3]) - 32;
  p.Values[1] = static_cast<uint8_t>(bytes[4]) - 32;
  p.Values[2] = static_cast<uint8_t>(bytes[5]) - 32;
  DecodedInput d = SgrMouse(p, 'M', 6);
  // A release says no button: button number 3 without the motion bit.
  if (d.Kind == Kind::kMouse && d.Mouse.Action == MouseReport::ActionKind::kPress && d.Mouse.Button == -1)
    d.Mouse.Action = MouseReport::ActionKind::kRelease;
  return d;
}

// `alt`: an Esc came before the sequence, which is how rxvt sends the key with Alt.
DecodedInput DecodeCsi(std::string_view bytes, bool timed_out, bool alt) {
  // bytes starts with ESC [.
  if (bytes.size() == 2) return timed_out ? Scan(2, AltScan('[')) : NeedMore();
  if (bytes[2] == 'M') {  // old mouse form
    if (bytes.size() < 6) return timed_out ? Nothing(bytes.size()) : NeedMore();
    return LegacyMouse(bytes);
  }
  if (bytes[2] == '[') {  // Linux console F1-F5: ESC [ [ A-E
    if (bytes.size() == 3) return timed_out ? Nothing(3) : NeedMore();
    char f = bytes[3];
    return f >= 'A' && f <= 'E' ? Scan(4, FunctionScan(f - 'A' + 1, {false, alt, false})) : Nothing(4);
  }
  const bool sgr_mouse = bytes[2] == '<';
  const bool private_marker = !sgr_mouse && bytes[2] >= 0x3C && bytes[2] <= 0x3F;  // answers, not keys
  size_t i = sgr_mouse ? 3 : 2;
  while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
  const size_t run_end = i;
  // rxvt ends a key with "$" (Shift), right after the numbers.
  if (i < bytes.size() && bytes[i] == '$') {
    Parameters p = ParametersOf(bytes.substr(2, run_end - 2));
    return Scan(i + 1, TildeScan(p.Values[0], {true, alt, false}));
  }
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  if (i >= bytes.size()) {
    if (i > kMaxSequence) return Nothing(i);
    return timed_out ? Nothing(i) : NeedMore();
  }
  const char final = bytes[i];
  const size_t used = i + 1;
  if (final < 0x40 || final > 0x7E) return Nothing(i);  // broken off by another byte
  if (run_end != i || private_marker) return Nothing(used);  // no key of ours
  Parameters p = ParametersOf(bytes.substr(sgr_mouse ? 3 : 2, run_end - (sgr_mouse ? 3 : 2)));
  if (sgr_mouse) return (final == 'M' || final == 'm') ? SgrMouse(p, final, used) : Nothing(used);
  Modifiers m = ModifiersOf(p.Values[1]);
  m.Alt = m.Alt || alt;
  switch (final) {
    case '~': return Scan(used, TildeScan(p.Values[0], m));
    case '^': return Scan(used, TildeScan(p.Values[0], {false, alt, true}));
    case '@': return Scan(used, TildeScan(p.Values[0], {true, alt, true}));
    default: return Scan(used, LetterScan(final, m));
  }
}

DecodedInput DecodeSs3(std::string_view bytes, bool timed_out, bool alt) {
  // bytes starts with ESC O; alone it is Alt-O.
  if (bytes.size() == 2) return timed_out ? Scan(2, AltScan('O')) : NeedMore();
  size_t i = 2;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
  if (i >= bytes.size()) return timed_out ? Nothing(i) : NeedMore();
  const char final = bytes[i];
  const size_t used = i + 1;
  Parameters p = ParametersOf(bytes.substr(2, i - 2));
  Modifiers m = ModifiersOf(p.Values[0]);
  m.Alt = m.Alt || alt;
  if (final == 'M') return alt ? Scan(used, AltScan('\r')) : Char(used, 13);  // keypad Enter
  if (final >= 'j' && final <= 'y') {      // keypad characters in application mode
    static constexpr std::string_view kKeypad = "*+,-./0123456789";
    const char c = kKeypad[final - 'j'];
    return alt ? Scan(used, AltScan(static_cast<uint8_t>(c))) : Char(used, static_cast<KeyCode>(c));
  }
  if (final >= 'a' && final <= 'd') m.Ctrl = true;
  return Scan(used, LetterScan(final, m));
}

// A character of one byte below 128 (not Esc).
DecodedInput DecodeAscii(uint8_t c) {
  if (c == 0) return Scan(1, 3);  // Ctrl-@: scan code 3, which is dropped
  if (c == 127) return Char(1, 8);   // what most terminals send for Backspace
  if (c == 10) return Char(1, 13);   // a line feed (Ctrl-J, the line ends of pasted text) is Enter
  return Char(1, c);
}

DecodedInput DecodeUtf8(std::string_view bytes, bool timed_out) {
  const Utf8Char c = DecodeUtf8Char(bytes);
  if (!c.Complete) return timed_out ? Nothing(c.Length) : NeedMore();
  const int byte = c.Valid ? UnicodeToCp437High(c.CodePoint) : -1;
  return byte < 0 ? Nothing(c.Length) : Char(c.Length, static_cast<KeyCode>(byte));
}

}  // namespace

DecodedInput DecodeInput(std::string_view bytes, bool esc_timed_out) {
  if (bytes.empty()) return NeedMore();
  const uint8_t first = static_cast<uint8_t>(bytes[0]);
  if (first >= 0x80) return DecodeUtf8(bytes, esc_timed_out);
  if (first != kEsc) return DecodeAscii(first);
  if (bytes.size() == 1) return esc_timed_out ? Char(1, kKeyEsc) : NeedMore();
  const uint8_t second = static_cast<uint8_t>(bytes[1]);
  if (second == '[') return DecodeCsi(bytes, esc_timed_out, false);
  if (second == 'O') return DecodeSs3(bytes, esc_timed_out, false);
  if (second == kEsc) {
    // Esc before a key sequence is the key with Alt (rxvt: ESC ESC [ A for Alt-Up). Anything else
    // after it, or the delay passing before a sequence has begun, makes the first Esc a key of its own.
    if (bytes.size() < 4) {
      const bool may_be_sequence = bytes.size() == 2 || bytes[2] == '[' || bytes[2] == 'O';
      return may_be_sequence && !esc_timed_out ? NeedMore() : Char(1, kKeyEsc);
    }
    if (bytes[2] != '[' && bytes[2] != 'O') return Char(1, kKeyEsc);
    const std::string_view rest = bytes.substr(1);
    DecodedInput key = bytes[2] == '[' ? DecodeCsi(rest, esc_timed_out, true) : DecodeSs3(rest, esc_timed_out, true);
    if (key.Kind == Kind::kNeedMore) return key;
    // Terminals send a mouse button's modifiers in the report: an Esc before one was typed alone.
    if (key.Kind == Kind::kMouse) return Char(1, kKeyEsc);
    ++key.Used;
    return key;
  }
  // Alt as an Esc prefix: the key after it, with Alt.
  DecodedInput rest = DecodeInput(bytes.substr(1), esc_timed_out);
  if (rest.Kind == Kind::kNeedMore) return rest;
  if (rest.Kind != Kind::kChar || second >= 0x80) return Nothing(1 + rest.Used);
  return Scan(1 + rest.Used, AltScan(second));
}

std::optional<KeyCode> KeyCodeOfScanCode(int scan) {
  const bool extended = scan == 15 || (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) ||
                        (scan >= 44 && scan <= 50) || (scan >= 59 && scan <= 68) || (scan >= 71 && scan <= 73) ||
                        scan == 75 || scan == 77 || (scan >= 79 && scan <= 127);
  if (extended) return static_cast<KeyCode>(128 + scan);
  if (scan >= 128 && scan <= 140) return static_cast<KeyCode>(scan + 6);
  return std::nullopt;
}
