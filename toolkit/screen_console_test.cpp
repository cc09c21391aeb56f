#include "toolkit/screen_console.h"

#include <gtest/gtest.h>

#include "tests/support/headless.h"
#include "toolkit/screen.h"
#include "toolkit/winkit.h"

namespace {

class ScreenConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenStart(&display);
    WinStart();
    SetConsoleBackend(&console);
  }
  void TearDown() override {
    SetConsoleBackend(nullptr);
    ScreenStart(nullptr);
  }
  static std::string Row(int row) { return ScreenRowText(row); }
  static std::string Padded(std::string_view text) { return std::string(text) + std::string(80 - text.size(), ' '); }

  HeadlessDisplay display{20};
  ScreenConsole console;
};

TEST_F(ScreenConsoleTest, WritesAtTheCursorWithLineEnds) {
  EXPECT_TRUE(ConsoleHasScreen());
  WinCursorGoto(1, 3);
  ConsoleWrite("0");
  ConsoleWriteLine(" Bytes");
  ConsoleWrite("You selected file x");
  EXPECT_EQ(Padded("0 Bytes"), Row(3));
  EXPECT_EQ(Padded("You selected file x"), Row(4));
  int column, row, top, bottom;
  WinCursorRead(&column, &row, &top, &bottom);
  EXPECT_EQ(20, column);
  EXPECT_EQ(4, row);
  EXPECT_EQ('Y', display.At(1, 4).ch);  // shown at once
  EXPECT_EQ(0x07, display.At(1, 4).attr);
}

TEST_F(ScreenConsoleTest, LongLinesWrapAndTheLastRowScrolls) {
  BlankArea(1, 1, 80, 20, 15, 1);
  WinCursorGoto(76, 19);
  ConsoleWrite("0123456789");
  EXPECT_EQ("01234", Row(19).substr(75));
  EXPECT_EQ("56789", Row(20).substr(0, 5));
  ConsoleWriteLine();
  ConsoleWriteLine("Done.");
  // Two line ends below the last row: the screen went up twice.
  EXPECT_EQ("01234", Row(17).substr(75));
  EXPECT_EQ("56789", Row(18).substr(0, 5));
  EXPECT_EQ(Padded("Done."), Row(19));
  EXPECT_EQ(Padded(""), Row(20));
  EXPECT_EQ(0x07, ScreenCellAt(40, 20).Attr);  // the new row is blank in the console's colours
  EXPECT_EQ(0x1F, ScreenCellAt(40, 1).Attr);   // the old rows moved up with their colours
}

TEST_F(ScreenConsoleTest, ClearBlanksAndForgetsWhatWasWritten) {
  ConsoleWriteLine("before");
  PutText(10, 10, 14, 4, "box");
  ConsoleClear();
  for (int row = 1; row <= 20; ++row) EXPECT_EQ(Padded(""), Row(row)) << row;
  EXPECT_EQ(0x07, ScreenCellAt(10, 10).Attr);
  ConsoleWriteLine("Working!!!");
  ConsoleWrite("You escaped!");
  EXPECT_EQ(Padded("Working!!!"), Row(1));
  EXPECT_EQ("Working!!!\nYou escaped!\n", console.TextSinceClear());
}

// What is left for the normal terminal is what the console shows: a write after a cursor move
// lands where the cursor went, over what was there.
TEST_F(ScreenConsoleTest, TextSinceClearIsWhatTheConsoleShows) {
  ConsoleWriteLine("1");
  WinCursorGoto(1, 1);
  ConsoleWrite("You escaped!");
  EXPECT_EQ("You escaped!\n", console.TextSinceClear());

  ConsoleClear();
  WinCursorGoto(1, 2);
  ConsoleWriteLine("abc   ");
  WinCursorGoto(3, 5);
  ConsoleWrite("X");
  WinCursorGoto(1, 2);
  ConsoleWrite("z");
  EXPECT_EQ("zbc\n\n\n  X\n", console.TextSinceClear());  // trailing blanks go, rows between stay empty

  ConsoleClear();
  for (int n = 1; n <= 25; ++n) ConsoleWriteLine("line " + std::to_string(n));
  std::string want;
  for (int n = 1; n <= 25; ++n) want += "line " + std::to_string(n) + "\n";
  EXPECT_EQ(want, console.TextSinceClear());  // rows scrolled off the top are kept in order
  EXPECT_EQ(Padded("line 25"), Row(19));
}

TEST_F(ScreenConsoleTest, CarriageReturnAndBackspaceMoveTheCursor) {
  ConsoleWrite("abc\rX\bY");
  EXPECT_EQ(Padded("Ybc"), Row(1));
}

// A file name shows as the Directory Menu shows names: one cell per UTF-8 character, in code page
// 437 ("?" where it has none, and for bytes that are no UTF-8); its control bytes are characters,
// not line ends. The normal terminal gets the name's bytes, control bytes escaped.
TEST_F(ScreenConsoleTest, AFileNameShowsItsCharactersInCodePage437) {
  ConsoleWrite("You selected file ");
  ConsoleWriteFileName("qwk/gr\xc3\xbc\xc3\x9f" "e\xe2\x82\xac\xff\n.qwk");
  ConsoleWriteLine();
  EXPECT_EQ(Padded("You selected file qwk/gr\x81\xe1" "e??\n.qwk"), Row(1));
  EXPECT_EQ(Padded(""), Row(2));
  EXPECT_EQ("You selected file qwk/gr\xc3\xbc\xc3\x9f" "e\xe2\x82\xac\xff\\x0a.qwk\n", console.TextSinceClear());
}

// The normal terminal gets the console's code page 437 text as the screen showed it: UTF-8 in a
// UTF-8 terminal, the bytes in another; file names keep their own bytes in both.
TEST_F(ScreenConsoleTest, TextSinceClearInTheTerminalsCharacters) {
  const struct {
    bool utf8;
    std::string want;
  } kCases[] = {
      {true, "\xE2\x95\x94\xE2\x95\x90 M\xC3\xBC" "ller gr\xC3\xBC\\x01.qwk\n"},
      // Printed raw, code page 437 bytes 0x80-0x9F would be C1 controls there.
      {false, "\xC9\xCD M\\x81ller gr\xC3\xBC\\x01.qwk\n"},
  };
  for (const auto& c : kCases) {
    ScreenConsole terminal_console(c.utf8);
    SetConsoleBackend(&terminal_console);
    ConsoleWrite("\xC9\xCD M\x81ller ");
    ConsoleWriteFileName("gr\xC3\xBC\x01.qwk");
    ConsoleWriteLine();
    EXPECT_EQ(Padded("\xC9\xCD M\x81ller gr\x81\x01.qwk"), Row(1)) << c.utf8;
    EXPECT_EQ(c.want, terminal_console.TextSinceClear()) << c.utf8;
    ConsoleClear();
  }
}

TEST(PlainConsoleTest, AFileNameGoesToStdoutAsItIs) {
  SetConsoleBackend(nullptr);
  ASSERT_FALSE(ConsoleHasScreen());
  testing::internal::CaptureStdout();
  ConsoleWrite("You selected file ");
  ConsoleWriteFileName("gr\xc3\xbc\xff\x1b.qwk");
  EXPECT_EQ("You selected file gr\xc3\xbc\xff\x1b.qwk", testing::internal::GetCapturedStdout());
}

}  // namespace
