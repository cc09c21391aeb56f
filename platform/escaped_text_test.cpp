#include "platform/escaped_text.h"

#include <gtest/gtest.h>

namespace {

TEST(EscapedTextTest, ControlCharactersAndTheAskedOnesBecomeHex) {
  struct Case {
    std::string text, also, shown, for_console, high_controls;
  } cases[] = {
      {"plain TEXT.001", "", "plain TEXT.001", "plain TEXT.001", "plain TEXT.001"},
      {"\x1b[2J", "", "\\x1b[2J", "\\x1b[2J", "\x1b[2J"},
      {std::string("a\0b", 3), "", "a\\x00b", "a\\x00b", std::string("a\0b", 3)},
      {"x\nqwkx: done\r", "", "x\\x0aqwkx: done\\x0d", "x\\x0aqwkx: done\\x0d", "x\nqwkx: done\r"},
      {"\x7f\x1f ~", "", "\\x7f\\x1f ~", "\\x7f\\x1f ~", "\\x7f\x1f ~"},
      // Raw C1 bytes (code page 437 letters on the screen) and C1 controls in UTF-8.
      {"\x9b" "2J \x80\x9f\xa0", "", "\\x9b2J \\x80\\x9f\xa0", "\x9b" "2J \x80\x9f\xa0",
       "\\x9b2J \\x80\\x9f\xa0"},
      {"\xc2\x9b" "2J \xc2\x80 \xc2\xa0", "", "\\xc2\\x9b2J \\xc2\\x80 \xc2\xa0",
       "\xc2\x9b" "2J \xc2\x80 \xc2\xa0", "\\xc2\\x9b2J \\xc2\\x80 \xc2\xa0"},
      // UTF-8 characters whose bytes lie in 0x80-0x9F stay whole: ß, Ā, р, €, 😀.
      {"gr\xc3\x9f" "e \xc4\x80 \xd1\x80 \xe2\x82\xac \xf0\x9f\x98\x80", "",
       "gr\xc3\x9f" "e \xc4\x80 \xd1\x80 \xe2\x82\xac \xf0\x9f\x98\x80",
       "gr\xc3\x9f" "e \xc4\x80 \xd1\x80 \xe2\x82\xac \xf0\x9f\x98\x80",
       "gr\xc3\x9f" "e \xc4\x80 \xd1\x80 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // Broken and overlong sequences are bytes: their C1 bytes are escaped.
      {"\xc3 \xe2\x82 \xe0\x80\x80", "", "\xc3 \xe2\\x82 \xe0\\x80\\x80", "\xc3 \xe2\x82 \xe0\x80\x80",
       "\xc3 \xe2\\x82 \xe0\\x80\\x80"},
      {"\x82t\xe9", "", "\\x82t\xe9", "\x82t\xe9", "\\x82t\xe9"},  // code page 437 é stays
      {"say \"\\\"", "\"\\", "say \\x22\\x5c\\x22", "say \\x22\\x5c\\x22", "say \"\\\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.shown, EscapedText(c.text, c.also)) << c.shown;
    EXPECT_EQ(c.for_console, EscapedForConsole(c.text, c.also)) << c.shown;
    if (c.also.empty()) {
      EXPECT_EQ(c.high_controls, EscapedHighControls(c.text)) << c.shown;
    }
  }
}

}  // namespace
