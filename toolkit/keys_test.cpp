#include "toolkit/keys.h"

#include <gtest/gtest.h>

#include "platform/run_time_error.h"
#include "tests/support/headless.h"
#include "tests/support/key_script.h"
#include "toolkit/mouse_relative.h"
#include "toolkit/screen.h"

namespace {

TEST(ScriptedKeys, CodesComeInOrderThroughTheHooksThenRunOut) {
  KeyStart();
  int idle_calls = 0;
  KeySettings.KeyIdleHook = [&] { ++idle_calls; };
  KeySettings.KeyResultHook = [](KeyCode& code) {
    if (code == 'a') code = 0;
  };
  ScriptKeyCodes({'a', kKeyUp, kKeyEnter});
  EXPECT_EQ(0, ReadKeyCode());
  EXPECT_EQ(kKeyUp, ReadKeyCode());
  EXPECT_EQ(kKeyEnter, ReadKeyCode());
  EXPECT_THROW(ReadKeyCode(), KeyScriptExhausted);
  EXPECT_EQ(3, idle_calls);
}

TEST(ScriptedKeys, StartSetsTheDefaults) {
  KeySettings.KeyClick = true;
  KeySettings.MouseColumnThreshold = 3;
  KeyLastClick = {5, 6};
  KeyStart();
  EXPECT_FALSE(KeySettings.MousePresent);
  EXPECT_EQ(0, KeySettings.MouseColumnThreshold);
  EXPECT_FALSE(KeySettings.KeyClick);
  EXPECT_EQ(0, KeyLastClick.Column);
  try {  // no keyboard in plain mode: the read ends the program as a terminal gone would
    ReadKeyCode();
    ADD_FAILURE() << "a key was read without a keyboard";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(129, end.Code);
  }
}

}  // namespace

namespace {

class TerminalKeysTest : public ::testing::Test {
 protected:
  void Start(bool mouse = false) {
    input = ScriptedKeyInput(mouse);
    ScreenStart(&display);
    KeyStart(&input);
  }
  void TearDown() override {
    ScreenStart(nullptr);
    KeyStart();
  }
  HeadlessDisplay display;
  ScriptedKeyInput input;
};

TEST_F(TerminalKeysTest, SequencesBecomeKeyCodesAndUnknownKeysAreSkipped) {
  Start();
  input.Add("\x1b[A\x1b[1;5A");  // Up, then Ctrl-Up, which the PC keyboard's read drops
  input.Add("q");
  input.Add("\x1b[3~");
  EXPECT_EQ(kKeyUp, ReadKeyCode());
  EXPECT_EQ('q', ReadKeyCode());
  EXPECT_EQ(kKeyDel, ReadKeyCode());
}

TEST_F(TerminalKeysTest, LoneEscComesAfterTheShortDelay) {
  Start();
  input.Add("\x1b");
  input.Add(KeyInput::Wake::kTimeout);
  EXPECT_EQ(kKeyEsc, ReadKeyCode());
  ASSERT_EQ(2u, input.timeouts.size());
  EXPECT_EQ(-1, input.timeouts[0]);  // nothing pending: the wait blocks
  EXPECT_GT(input.timeouts[1], 0);
  EXPECT_LE(input.timeouts[1], 50);
}

TEST_F(TerminalKeysTest, SequenceSplitAcrossReadsIsOneKey) {
  Start();
  input.Add("\x1b");
  input.Add("[");
  input.Add("6~");
  EXPECT_EQ(kKeyPgDn, ReadKeyCode());
}

TEST_F(TerminalKeysTest, HooksRunAsSetAndTheClickRings) {
  Start();
  int idle = 0;
  KeySettings.KeyIdleHook = [&] { ++idle; };
  KeySettings.KeyResultHook = [](KeyCode& code) { code = static_cast<KeyCode>(code + 1); };
  KeySettings.KeyClick = true;
  input.Add(KeyInput::Wake::kInterrupt);  // a signal that is not a break: the wait goes on
  input.Add("a");
  EXPECT_EQ('b', ReadKeyCode());
  EXPECT_EQ(3, idle);  // once per pass of the wait
  EXPECT_EQ(1, display.bells);
}

TEST_F(TerminalKeysTest, ReadShowsTheScreenAndResizeRepaintsAll) {
  Start();
  PutText(1, 1, 14, 4, "Hi");
  input.Add(KeyInput::Wake::kResized);
  input.Add("x");
  ReadKeyCode();
  EXPECT_EQ('H', display.At(1, 1).ch);
  EXPECT_EQ(0x4E, display.At(1, 1).attr);
  EXPECT_EQ(2 + 25 * 80, display.writes);  // the two changed cells, then every cell
}

TEST_F(TerminalKeysTest, MouseMoveComesBeforeAWaitingKey) {
  Start(/*mouse=*/true);
  EXPECT_TRUE(KeySettings.MousePresent);
  EXPECT_EQ(1, KeySettings.MouseColumnThreshold);
  input.Add("\x1b[<35;40;13M");                 // where the pointer is
  input.Add("\x1b[<35;40;15M" "x\x1b[<0;40;15M");  // moved two rows down, then a key, then a click
  EXPECT_EQ(kMouseDown, ReadKeyCode());
  EXPECT_EQ('x', ReadKeyCode());
  EXPECT_EQ(kMouseLeftButton, ReadKeyCode());
  EXPECT_EQ(40, KeyLastClick.Column);
  EXPECT_EQ(15, KeyLastClick.Row);
}

// ü typed and the mouse moving down both give 129; ╚ typed and Up both give 200.
TEST_F(TerminalKeysTest, KeyLastTypedTellsTypedCharactersFromKeysAndTheMouse) {
  Start(/*mouse=*/true);
  input.Add("\x1b[<35;40;13M");
  input.Add("\x1b[<35;40;15M" "\xc3\xbc" "\xe2\x95\x9a" "\x1b[A" "a");  // moved down, ü, ╚, Up, a
  const struct {
    KeyCode code;
    bool typed;
  } kWant[] = {{kMouseDown, false}, {129, true}, {200, true}, {kKeyUp, false}, {'a', true}};
  for (const auto& want : kWant) {
    EXPECT_EQ(want.code, ReadKeyCode());
    EXPECT_EQ(want.typed, KeyLastTyped) << int(want.code);
  }
}

TEST_F(TerminalKeysTest, HeldButtonWaitsForItsRepeat) {
  Start(/*mouse=*/true);
  input.Add("\x1b[<2;40;13M");
  EXPECT_EQ(kMouseRightButton, ReadKeyCode());
  EXPECT_THROW(ReadKeyCode(), ProgramExit);  // the input runs out: the terminal is gone
  ASSERT_EQ(2u, input.timeouts.size());
  EXPECT_GT(input.timeouts[1], 0);
  EXPECT_LE(input.timeouts[1], 200);
}

// The pointer is centred at each read: what the mouse did while no read waited (the dialog was
// busy) gives no code, as keys typed meanwhile and wheel turns still do.
TEST_F(TerminalKeysTest, MouseUsedWhileNoReadWaitedGivesNoCode) {
  Start(/*mouse=*/true);
  input.Add("\x1b[<35;40;13M" "a");
  EXPECT_EQ('a', ReadKeyCode());
  // Five rows down, a click there, a key and a wheel turn, all before the next read.
  input.AddWaiting("\x1b[<35;40;18M" "\x1b[<0;40;18M\x1b[<0;40;18m" "b" "\x1b[<65;40;18M");
  input.Add("\x1b[<35;40;19M" "c");  // one row from where the pointer went: no move
  EXPECT_EQ('b', ReadKeyCode());
  EXPECT_EQ(kMouseDown, ReadKeyCode());
  EXPECT_EQ('c', ReadKeyCode());
}

TEST_F(TerminalKeysTest, ButtonLetGoWhileNoReadWaitedDoesNotRepeat) {
  Start(/*mouse=*/true);
  input.Add("\x1b[<35;40;13M");
  input.Add("\x1b[<0;40;13M");
  EXPECT_EQ(kMouseLeftButton, ReadKeyCode());
  // The dialog that took the click is busy for longer than a held button's repeat; the release
  // came meanwhile.
  input.now_ms += kMouseRepeatMs + 50;
  input.AddWaiting("\x1b[<0;40;13m");
  input.Add("x");
  EXPECT_EQ('x', ReadKeyCode());
}

TEST_F(TerminalKeysTest, WithoutAMouseReportsAreIgnored) {
  Start();
  input.Add("\x1b[<0;40;13M\x1b[<64;40;13Mz");
  EXPECT_EQ('z', ReadKeyCode());
  EXPECT_EQ(0, KeyLastClick.Column);
}

}  // namespace
