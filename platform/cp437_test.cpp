/*
 * Checks the conversions between UTF-8 and code page 437, and the encoding and decoding of single
 * UTF-8 characters, against tables of literal bytes. Whole strings are converted in each
 * direction, and a loop over the byte values ties the two directions together. Damaged input is
 * decoded too, where the length tells how many bytes the broken piece takes.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8ToCp437Test, CharactersTheCodePageHasAndQuestionMarksForTheRest) {
  const struct {
    const char* what;
    // Some literals are split because a hex escape takes in every hex digit after it: \x9F
    // followed directly by e would be read as one escape.
    std::string in, want;
  } kCases[] = {
      {"ASCII as it is", "door-news.qwk", "door-news.qwk"},
      {"umlauts and sharp s", "gr\xC3\xBC\xC3\x9F" "e.qwk", "gr\x81\xE1" "e.qwk"},
      {"accents, a half, a box line", "\xC3\xA9\xC2\xBD\xE2\x94\x82", "\x82\xAB\xB3"},
      {"a character the code page lacks", "a\xE2\x82\xAC" "b", "a?b"},   // the euro sign
      {"four bytes, not in the code page", "\xF0\x9F\x98\x80.txt", "?.txt"},
      {"Latin-1 bytes are not UTF-8", "\xE9t\xE9", "?t?"},
      {"a continuation byte alone", "\x80x", "?x"},
      {"a sequence cut by ASCII", "\xC3x", "?x"},
      {"a sequence cut by the end", "ab\xE2\x94", "ab?"},
      {"an overlong form", "\xE0\x81\x81", "?"},
      {"control bytes stay", "a\x01" "b", "a\x01" "b"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Utf8ToCp437(c.in), c.want) << c.what;
}

TEST(Cp437ToUtf8Test, EachByteAsItsCharacterAndBackAgain) {
  const struct {
    const char* what;
    std::string in, want;
  } kCases[] = {
      {"ASCII and control bytes as they are", "a\x01/b.qwk", "a\x01/b.qwk"},
      {"umlauts and sharp s", "gr\x81\xE1" "e.qwk", "gr\xC3\xBC\xC3\x9F" "e.qwk"},
      {"box lines, three bytes each", "\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
      {"251 is the square root sign", "\xFB", "\xE2\x88\x9A"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Cp437ToUtf8(c.in), c.want) << c.what;
  // The round trip holds for all 256 values only if no two bytes share a character. The count
  // constructor makes byte 0 a one-byte string, where a C string would be empty.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(byte)), byte) << "byte " << b;
  }
}

TEST(AppendUtf8Test, EachLengthAtItsBoundsDecodesBack) {
  const struct {
    char32_t code_point;
    std::string want;
  } kCases[] = {
      {U'\0', std::string(1, '\0')}, {0x7F, "\x7F"},           {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},           {0x800, "\xE0\xA0\x80"},   {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : kCases) {
    // The x must survive: AppendUtf8 adds to the string and does not replace it.
    std::string out = "x";
    AppendUtf8(c.code_point, &out);
    EXPECT_EQ("x" + c.want, out) << std::hex << static_cast<uint32_t>(c.code_point);
    Utf8Char back = DecodeUtf8Char(c.want);
    EXPECT_TRUE(back.Valid);
    EXPECT_EQ(c.code_point, back.CodePoint);
    EXPECT_EQ(c.want.size(), back.Length);
  }
}

TEST(DecodeUtf8CharTest, LengthsOfBrokenAndUnfinishedSequences) {
  const struct {
    std::string in;
    // complete is false where the input ends before the sequence does, so that more bytes could
    // still finish it. \xE2x counts as complete with length 1: the x cannot continue the sequence
    // and is left out of it.
    bool valid, complete;
    size_t length;
  } kCases[] = {
      {"\xC3\xBC", true, true, 2},   {"\xE2\x94\x82", true, true, 3},
      {"\xC3", false, false, 1},     {"\xF0\x9F\x98", false, false, 3},
      {"\xE2x", false, true, 1},     {"\xE2\x94x", false, true, 2},
      {"\xFF", false, true, 1},      {"\xF0\x80\x80\x80", false, true, 4},
  };
  for (const auto& c : kCases) {
    const Utf8Char got = DecodeUtf8Char(c.in);
    EXPECT_EQ(got.Valid, c.valid) << testing::PrintToString(c.in);
    EXPECT_EQ(got.Complete, c.complete) << testing::PrintToString(c.in);
    EXPECT_EQ(got.Length, c.length) << testing::PrintToString(c.in);
  }
  // 0xC3 carries 3 and 0xBC carries 60: 3 * 64 + 60 = 252, which is U+00FC.
  EXPECT_EQ(DecodeUtf8Char("\xC3\xBC").CodePoint, U'\u00FC');
}

}  // namespace
