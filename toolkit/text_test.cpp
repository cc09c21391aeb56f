/*
 * Checks the text helpers against exact results, mostly at the edges: empty texts, width 0, values
 * just past a range and bytes beyond ASCII. The larger tests loop over a local table, one
 * independent case a row. A mismatch is recorded by EXPECT and the loop goes on, so one run shows
 * all bad rows.
 */
#include "toolkit/text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTest, FitLeftAndFitRight) {
  const struct {
    std::string_view text;
    int width;
    char fill;
    const char* left;
    const char* right;
  } kCases[] = {
      {"ABC", 5, '.', "ABC..", "..ABC"},
      {"ABCDEFG", 5, '.', "ABCDE", "ABCDE"},  // too long: both keep the start
      {"7", 3, '0', "700", "007"},
      {"123", 3, '0', "123", "123"},
      {"1234", 3, '0', "123", "123"},         // not "234"
      {"", 2, ' ', "  ", "  "},
      {"any", 0, ' ', "", ""},
      {std::string_view("a\0b", 3), 4, '-', "a\0b-", "-a\0b"},  // bytes, not C strings
  };
  for (const auto& c : kCases) {
    // The wanted text is built from pointer and length, so the NUL in the last row is compared
    // too; each literal must therefore hold at least `width` bytes.
    size_t width = static_cast<size_t>(c.width);
    EXPECT_EQ(std::string(c.left, width), FitLeft(c.text, c.width, c.fill)) << c.text;
    EXPECT_EQ(std::string(c.right, width), FitRight(c.text, c.width, c.fill)) << c.text;
  }
}

TEST(TextTest, UpperTextOnlyTouchesAToZ) {
  EXPECT_EQ("A-Z AB", UpperText("a-z ab"));
  // The backquote and { are the neighbours of a and z, @ and [ those of A and Z, so a range one
  // byte too wide would show.
  EXPECT_EQ("\x81\x84\xa4{`@[", UpperText("\x81\x84\xa4{`@["));  // code page letters stay
}

TEST(TextTest, StripCharModes) {
  const struct {
    StripMode mode;
    char ch;
    std::string_view text;
    const char* want;
  } kCases[] = {
      {StripMode::kEverywhere, ' ', " 1 2 3 ", "123"},
      {StripMode::kEverywhere, ' ', "  a  b  ", "ab"},
      {StripMode::kStart, ' ', "  x ", "x "},
      {StripMode::kStart, ' ', "x  ", "x  "},
      {StripMode::kEnd, '0', "12.500", "12.5"},
      {StripMode::kEnd, '0', "000", ""},
      {StripMode::kBothEnds, ' ', "    ", ""},
      {StripMode::kBothEnds, '*', "**x*y**", "x*y"},
      {static_cast<StripMode>('X'), ' ', " a ", " a "},  // no mode
      {StripMode::kStart, ' ', "", ""},
      {StripMode::kEverywhere, 'x', "xxxx", ""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.want, StripChar(c.mode, c.ch, c.text)) << static_cast<char>(c.mode) << " '" << c.text << "'";
}

TEST(TextTest, TrimmedViewAndHexDigit) {
  EXPECT_EQ("a b", TrimmedView("  a b "));
  EXPECT_EQ("x\t", TrimmedView(" x\t"));
  EXPECT_EQ("x", TrimmedView("\t\r x \r", " \t\r"));
  EXPECT_EQ("", TrimmedView("   "));
  EXPECT_EQ("", TrimmedView(""));
  // The ends of the three digit ranges, then the bytes just outside them; `want` must keep the
  // same length and order.
  const std::string_view digits = "09afAFg/:@G`";
  const int want[] = {0, 9, 10, 15, 10, 15, -1, -1, -1, -1, -1, -1};
  for (size_t i = 0; i < digits.size(); ++i) EXPECT_EQ(want[i], HexDigit(digits[i])) << digits[i];
}

TEST(TextTest, LastIndexOf) {
  // The backslashes stand at 3 and 5, and the last one counts.
  EXPECT_EQ(5, LastIndexOf('\\', "C:\\A\\B"));
  EXPECT_EQ(5, LastIndexOf('/', "/a/b/c"));
  EXPECT_EQ(1, LastIndexOf('/', "/"));
  EXPECT_EQ(0, LastIndexOf('\\', "ABC"));
  EXPECT_EQ(0, LastIndexOf('\\', ""));
}

TEST(TextTest, LongToText) {
  EXPECT_EQ("0", LongToText(0));
  EXPECT_EQ("-5", LongToText(-5));
  EXPECT_EQ("2147483647", LongToText(2147483647));
  EXPECT_EQ("-2147483648", LongToText(-2147483648LL));
  EXPECT_EQ("5000000000", LongToText(5000000000LL));  // 64-bit sizes and totals
}

TEST(TextTest, RealToTextRounding) {
  // 2.5 and 0.125 are exact in binary, so they are true ties: rounding halves to even would give 2
  // and 0.12 instead of 3 and 0.13.
  const struct {
    double x;
    int decimals;
    const char* want;
  } kCases[] = {
      {1234.0, 0, "1234"},
      {2.5, 0, "3"},         // halves away from zero
      {-2.5, 0, "-3"},
      {3.5, 0, "4"},
      {0.4, 0, "0"},
      {1.49, 0, "1"},
      {12.5, 255, "12.5"},
      {100.0, 255, "100"},
      {0.0, 255, "0"},
      {0.125, 2, "0.13"},
      {-1.5, 1, "-1.5"},
      {1.0 / 3.0, 255, "0.33333333333"},  // 255 counts as 11 decimals
      {1.0 / 3.0, 20, "0.33333333333"},
      {7.0, 3, "7.000"},
      {123456789012.0, 0, "123456789012"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.want, RealToText(c.x, c.decimals)) << c.x;
  // Only the leading digits are compared, since a double holds 1e300 inexactly and its later
  // digits are not zeros.
  EXPECT_EQ(0u, RealToText(1e300, 11).find("1000000000"));  // no overflow to "inf"
}

TEST(TextTest, TextToInt) {
  // Range is checked on 32 bits, then the low 16 are kept as signed: 40000 is 9C40h, so 40000 -
  // 65536 = -25536, and 65537 is 10001h, so 1. -2147483648 would fit 32 bits but gives 0, as the
  // limit is on the magnitude.
  const struct {
    std::string_view text;
    int16_t want;
  } kCases[] = {
      {"", 0},
      {"  42", 42},
      {"42", 42},
      {"+42", 42},
      {"-5", -5},
      {"42 ", 0},           // trailing blanks are not part of the number
      {"4x", 0},
      {"-", 0},
      {"+", 0},
      {"   ", 0},
      {"$", 0},
      {"-$", 0},
      {"3000000000", 0},    // 2^31 or more
      {"2147483648", 0},
      {"-2147483648", 0},
      {"2147483647", -1},   // low 16 bits of 7FFFFFFF
      {"40000", -25536},
      {"65537", 1},
      {"32767", 32767},
      {"-32768", -32768},
      {"$1F", 31},
      {"$1f", 31},
      {"-$1F", -31},
      {"$FFFFFFFF", -1},
      {"$000000001F", 31},  // leading zeros are not significant bits
      {"$100000000", 0},    // 33 significant bits
      {"$1G", 0},
      {"1 2", 0},
      {"0042", 42},
      {std::string_view("4\0", 2), 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.want, TextToInt(c.text)) << "'" << c.text << "'";
  int32_t value = 7;
  EXPECT_TRUE(ParseLongText("100000", &value));
  EXPECT_EQ(100000, value);  // the 32-bit value the same parse reads
  // The text starts with a good digit, so this also shows that no partial value is stored.
  EXPECT_FALSE(ParseLongText("1e5", &value));
  EXPECT_EQ(100000, value);  // untouched by a bad text
}

}  // namespace
