#include "toolkit/key_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = DecodedInput::InputKind;
using Action = MouseReport::ActionKind;

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 32 || c >= 127) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The key code the whole input gives (0: no key), after the scan-code mapping.
int CodeOf(std::string_view bytes, bool timed_out = false) {
  DecodedInput d = DecodeInput(bytes, timed_out);
  EXPECT_EQ(bytes.size(), d.Used) << Escaped(bytes);
  if (d.Kind == Kind::kChar) return d.Code;
  if (d.Kind == Kind::kScan) return KeyCodeOfScanCode(d.Scan).value_or(0);
  EXPECT_EQ(Kind::kNothing, d.Kind) << Escaped(bytes);
  return 0;
}

TEST(KeyDecode, SequencesGiveTheKeyCodesOfThePcKeyboard) {
  const struct {
    std::string_view in;
    int want;
  } kCases[] = {
      {"a", 'a'},
      {"\x01", 1},           // Ctrl-A
      {"\x1a", 26},          // Ctrl-Z
      {"\x7f", 8},           // Backspace as most terminals send it
      {"\x08", 8},
      {"\r", 13},
      {"\n", 13},
      {"\t", 9},
      {"\xc3\xa9", 0x82},    // é in UTF-8 is code page 437's 82h
      {"\xe2\x95\x90", 0xCD},  // ═
      {"\xe2\x82\xac", 0},   // € has no place in code page 437: dropped
      {"\x1b[A", kKeyUp},
      {"\x1bOA", kKeyUp},    // application cursor mode
      {"\x1b[B", kKeyDown},
      {"\x1b[C", kKeyRight},
      {"\x1b[D", kKeyLeft},
      {"\x1b[1;2A", kKeyUp},  // Shift adds nothing to the arrows
      {"\x1b[H", kKeyHome},
      {"\x1b[F", kKeyEnd},
      {"\x1b[1~", kKeyHome},
      {"\x1b[4~", kKeyEnd},
      {"\x1b[7~", kKeyHome},  // rxvt
      {"\x1b[8~", kKeyEnd},
      {"\x1bOH", kKeyHome},
      {"\x1b[5~", kKeyPgUp},
      {"\x1b[6~", kKeyPgDn},
      {"\x1b[2~", kKeyIns},
      {"\x1b[3~", kKeyDel},
      {"\x1b[Z", kKeyShiftTab},
      {"\x1bOP", kKeyF1},
      {"\x1b[11~", kKeyF1},
      {"\x1b[[A", kKeyF1},   // Linux console
      {"\x1bOS", 190},       // F4
      {"\x1b[15~", 191},     // F5
      {"\x1b[21~", 196},     // F10
      {"\x1b[23~", 139},     // F11
      {"\x1b[24~", 140},     // F12
      {"\x1b[24;2~", 142},   // Shift-F12
      {"\x1b[23;5~", 0},     // Ctrl-F11 would read as Shift-Tab: dropped
      {"\x1b[24;3~", 0},     // Alt-F12 would read as Alt-E: dropped
      {"\x1b[1;2P", 212},    // Shift-F1
      {"\x1b[21;2~", 221},   // Shift-F10
      {"\x1b[1;5P", 222},    // Ctrl-F1
      {"\x1b[21;5~", 231},   // Ctrl-F10
      {"\x1b[1;3P", 232},    // Alt-F1
      {"\x1b[21;3~", 241},   // Alt-F10
      {"\x1b[1;5D", 243},    // Ctrl-Left
      {"\x1b[1;5C", 244},    // Ctrl-Right
      {"\x1bOd", 243},       // rxvt Ctrl-Left
      {"\x1b[1;5F", kKeyCtrlEnd},
      {"\x1b[4;5~", kKeyCtrlEnd},
      {"\x1b[6;5~", 246},    // Ctrl-PgDn
      {"\x1b[1;5H", kKeyCtrlHome},
      {"\x1b[7^", kKeyCtrlHome},  // rxvt
      {"\x1b[5;5~", 138},    // Ctrl-PgUp
      {"\x1b[5^", 138},
      {"\x1b[1;5A", 0},      // Ctrl-Up: scan 141, dropped
      {"\x1b[1;3A", 0},      // Alt-Up: scan 152, dropped
      {"\x1b[E", 0},         // keypad centre: scan 76, dropped
      {"\x1b[3;5~", 0},      // Ctrl-Del
      {"\x1bOM", 13},        // keypad Enter
      {"\x1bOk", '+'},
      {"\x1bq", 144},        // Alt-Q
      {"\x1bQ", 144},
      {"\x1b" "e", kKeyAltE},
      {"\x1bt", kKeyAltT},
      {"\x1bo", kKeyAltO},
      {"\x1bs", kKeyAltS},
      {"\x1b" "d", kKeyAltD},
      {"\x1bz", kKeyAltZ},
      {"\x1b" "c", kKeyAltC},
      {"\x1b" "b", kKeyAltB},
      {"\x1bn", kKeyAltN},
      {"\x1bm", 178},        // Alt-M
      {"\x1bl", 166},        // Alt-L
      {"\x1b" "1", 248},     // Alt-1
      {"\x1b" "8", 255},
      {"\x1b" "9", 134},
      {"\x1b" "0", 135},
      {"\x1b-", 136},
      {"\x1b=", 137},
      {"\x1b!", 248},        // Alt with Shift-1
      {"\x1b\x7f", 0},       // Alt-Backspace: scan 14, dropped
      {"\x1b\r", 0},         // Alt-Enter: scan 28
      {"\x1b ", 0},          // Alt-Space: scan 57
      {"\x1b[", 0},          // after the delay: Alt-[, scan 26
      {"\x1b,", 0},          // scan 51
      {"\x1b\x01", 0},       // Ctrl-Alt-A
      {"\x00", 0},           // Ctrl-@: scan 3
      {"\x1b[99~", 0},       // unknown
      {"\x1b[?1;2c", 0},     // a terminal's answer, not a key
      // Alt as an Esc before a whole key sequence (rxvt): the key's Alt code, or none.
      {"\x1b\x1b[11~", 232},  // Alt-F1
      {"\x1b\x1bOP", 232},    // Alt-F1 in SS3 form
      {"\x1b\x1b[21~", 241},  // Alt-F10
      {"\x1b\x1b[[A", 232},   // Alt-F1 on the Linux console
      {"\x1b\x1b[A", 0},      // Alt-Up: scan 152, dropped
      {"\x1b\x1bOA", 0},
      {"\x1b\x1b[5~", 0},     // Alt-PgUp: scan 153
      {"\x1b\x1b[2^", 0},     // Ctrl-Alt-Ins
      {"\x1b\x1b[23$", 0},    // Alt-Shift-F11
      {"\x1b\x1b[Z", 0},      // Alt-Shift-Tab
      {"\x1b\x1bOM", 0},      // Alt with keypad Enter: scan 28
  };
  for (auto& c : kCases) {
    std::string in(c.in.data(), c.in.size());
    if (in.empty()) in.assign(1, '\0');
    EXPECT_EQ(c.want, CodeOf(in, in == "\x1b[")) << Escaped(in);
  }
}

TEST(KeyDecode, EscWaitsForTheRestUntilTheDelay) {
  const std::string_view kPartial[] = {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b[<0;10", "\x1b[M ", "\xe2\x95"};
  for (auto in : kPartial) EXPECT_EQ(Kind::kNeedMore, DecodeInput(in, false).Kind) << Escaped(in);
  EXPECT_EQ(kKeyEsc, CodeOf("\x1b", true));
  EXPECT_EQ(kKeyAltO, CodeOf("\x1bO", true));  // Alt-O and the start of SS3 look alike
  EXPECT_EQ(0, CodeOf("\x1b[1;5", true));
  EXPECT_EQ(0, CodeOf("\xe2\x95", true));
  // Esc typed twice or Alt with a key sequence: the second Esc waits too.
  for (std::string_view in : {"\x1b\x1b", "\x1b\x1b[", "\x1b\x1bO", "\x1b\x1b[1"})
    EXPECT_EQ(Kind::kNeedMore, DecodeInput(in, false).Kind) << Escaped(in);
  for (std::string_view in : {"\x1b\x1b", "\x1b\x1b["}) {
    const DecodedInput d = DecodeInput(in, true);
    EXPECT_EQ(Kind::kChar, d.Kind) << Escaped(in);
    EXPECT_EQ(kKeyEsc, d.Code) << Escaped(in);
    EXPECT_EQ(1u, d.Used) << Escaped(in);
  }
}

TEST(KeyDecode, TakesOnlyTheFirstKey) {
  const struct {
    std::string_view in;
    size_t used;
  } kCases[] = {
      {"\x1b\x1b[A", 4},  // Alt-Up as rxvt sends it: one key
      {"\x1b\x1bx", 1},   // Esc, then Alt-X
      {"\x1b\x1b[<0;1;1M", 1},  // Esc, then a mouse report
      {"\x1b\x1b\x1b", 1},
      {"\x1b[Ax", 3},
      {"ab", 1},
      {"\x1b[1\x1b[A", 3},  // a sequence broken off by a new one: both Esc starts stay apart
      {"\xc3(", 1},         // a bad UTF-8 continuation
  };
  for (auto& c : kCases) EXPECT_EQ(c.used, DecodeInput(c.in, false).Used) << Escaped(c.in);
}

TEST(KeyDecode, LongGarbageIsDroppedNotWaitedFor) {
  std::string in = "\x1b[" + std::string(40, '1');
  DecodedInput d = DecodeInput(in, false);
  EXPECT_EQ(Kind::kNothing, d.Kind);
  EXPECT_EQ(in.size(), d.Used);
}

TEST(KeyDecode, MouseReports) {
  const struct {
    std::string_view in;
    Action action;
    int button, column, row;
  } kCases[] = {
      {"\x1b[<0;10;5M", Action::kPress, 0, 10, 5},
      {"\x1b[<0;10;5m", Action::kRelease, 0, 10, 5},
      {"\x1b[<2;1;25M", Action::kPress, 2, 1, 25},
      {"\x1b[<35;40;13M", Action::kMotion, -1, 40, 13},
      {"\x1b[<32;41;13M", Action::kMotion, 0, 41, 13},  // dragging with the left button
      {"\x1b[<64;3;4M", Action::kWheelUp, -1, 3, 4},
      {"\x1b[<65;3;4M", Action::kWheelDown, -1, 3, 4},
      {"\x1b[<16;7;8M", Action::kPress, 0, 7, 8},  // Ctrl held: still the left button
      {"\x1b[M *(", Action::kPress, 0, 10, 8},      // the old form, values + 32
      {"\x1b[M#*(", Action::kRelease, -1, 10, 8},
  };
  for (auto& c : kCases) {
    DecodedInput d = DecodeInput(c.in, false);
    ASSERT_EQ(Kind::kMouse, d.Kind) << Escaped(c.in);
    EXPECT_EQ(c.in.size(), d.Used) << Escaped(c.in);
    EXPECT_EQ(c.action, d.Mouse.Action) << Escaped(c.in);
    EXPECT_EQ(c.button, d.Mouse.Button) << Escaped(c.in);
    EXPECT_EQ(c.column, d.Mouse.Column) << Escaped(c.in);
    EXPECT_EQ(c.row, d.Mouse.Row) << Escaped(c.in);
  }
  EXPECT_EQ(Kind::kNothing, DecodeInput("\x1b[<66;3;4M", false).Kind);  // sideways wheel
  EXPECT_EQ(Kind::kNothing, DecodeInput("\x1b[<128;3;4M", false).Kind);  // the back button, no left button
  EXPECT_EQ(Kind::kNothing, DecodeInput("\x1b[<130;3;4m", false).Kind);
  EXPECT_EQ(Kind::kNothing, DecodeInput("\x1b[<0;3M", false).Kind);
}

TEST(ScanCodeMapping, RangeEdges) {
  // 0 marks a dropped scan code.
  const struct {
    int scan, want;
  } kCases[] = {
      {0, 0},     {1, 0},     {14, 0},    {15, 143},  {16, 144},  {25, 153},  {26, 0},    {29, 0},
      {30, 158},  {38, 166},  {39, 0},    {43, 0},    {44, 172},  {50, 178},  {51, 0},    {58, 0},
      {59, 187},  {68, 196},  {69, 0},    {70, 0},    {71, 199},  {73, 201},  {74, 0},    {75, 203},
      {76, 0},    {77, 205},  {78, 0},    {79, 207},  {119, 247}, {127, 255}, {128, 134}, {132, 138},
      {140, 146}, {141, 0},   {200, 0},   {255, 0},
  };
  for (auto& c : kCases) EXPECT_EQ(c.want, KeyCodeOfScanCode(c.scan).value_or(0)) << c.scan;
}

}  // namespace
