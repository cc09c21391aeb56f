#include "platform/escaped_text.h"

#include <gtest/gtest.h>

namespace {

TEST(EscapedTextTest, ControlBytesAndTheAskedOnesBecomeHex) {
  struct Case {
    std::string text, also, shown;
  } cases[] = {
      {"plain TEXT.001", "", "plain TEXT.001"},
      {"\x1b[2J", "", "\\x1b[2J"},
      {std::string("a\0b", 3), "", "a\\x00b"},
      {"x\nqwkx: done\r", "", "x\\x0aqwkx: done\\x0d"},
      {"\x7f\x1f ~", "", "\\x7f\\x1f ~"},
      {"\x82t\xe9", "", "\x82t\xe9"},  // code page 437 letters stay
      {"say \"\\\"", "\"\\", "say \\x22\\x5c\\x22"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, EscapedText(c.text, c.also)) << c.shown;
}

}  // namespace
