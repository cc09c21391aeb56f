/*
 * Checks the reader's rules for byte 13, byte 10, byte 26 and the end of the data, mostly on short
 * strings held in memory and once through a real file. Several tests make different reads in a row
 * on one reader, because where a read stops matters as much as what it returns.
 */
#include "packet/text_reader.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/run_time_error.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(TextReaderTest, SingleCharactersTakeEveryByteAndGive26AtTheEnd) {
  // The literal is split so that the letter a is not taken as a further digit of the hexadecimal
  // escape.
  TextReader reader(std::string("\r\n\x1a" "a", 4), "t");
  EXPECT_EQ(13, reader.ReadChar());
  EXPECT_EQ(10, reader.ReadChar());
  EXPECT_EQ(26, reader.ReadChar());
  EXPECT_EQ('a', reader.ReadChar());
  EXPECT_EQ(26, reader.ReadChar());
  EXPECT_EQ(26, reader.ReadChar());
  EXPECT_EQ("", reader.ReadField(40));
}

TEST(TextReaderTest, FieldsStopBeforeCarriageReturnAndEndMark) {
  TextReader reader("abcdef\r\nxy\nz\x1aq", "t");
  EXPECT_EQ("abcd", reader.ReadField(4));
  EXPECT_EQ("ef", reader.ReadField(40));
  EXPECT_EQ("", reader.ReadField(40));  // still on the carriage return
  EXPECT_EQ(13, reader.ReadChar());
  EXPECT_EQ(10, reader.ReadChar());
  EXPECT_EQ("xy\nz", reader.ReadField(40));  // a line feed is an ordinary byte
  EXPECT_EQ("", reader.ReadField(40));
  EXPECT_EQ(26, reader.ReadChar());
  EXPECT_EQ("q", reader.ReadField(40));
}

TEST(TextReaderTest, LinesEndAtCarriageReturnsAndStopAtTheEndMark) {
  TextReader reader(std::string(300, 'x') + "\r\nsecond\rthird\n\r\nfourth\x1a" "after\r\n", "t");
  // Of the 300 characters 255 are returned, and the other 45 are dropped with the line end.
  EXPECT_EQ(std::string(255, 'x'), reader.ReadLine());  // the rest of the line is skipped
  EXPECT_EQ("second", reader.ReadLine());                // a lone CR ends a line too
  EXPECT_EQ("third\n", reader.ReadLine());
  EXPECT_EQ("fourth", reader.ReadLine());
  EXPECT_EQ("", reader.ReadLine());  // byte 26 ends the readable text
  EXPECT_EQ("", reader.ReadLine());
}

TEST(TextReaderTest, Integers) {
  const struct {
    std::string in;
    int32_t want;
  } kCases[] = {
      {"42\r\n", 42},
      {"  \t-7 rest", -7},
      {"\r\n\r\n12\r\n", 12},  // empty lines before the number are skipped
      {"+5", 5},
      {"$1F", 31},
      {"70000", 70000},
      {"", 0},          // nothing to read
      {"\r\n  ", 0},
      {"\x1a" "5", 0},  // byte 26 ends the text
  };
  for (const auto& c : kCases) {
    TextReader reader(c.in, "t");
    EXPECT_EQ(c.want, reader.ReadInteger()) << c.in;
  }
}

TEST(TextReaderTest, IntegerStopsBeforeTheNextBlankAndTheLineRestCanBeSkipped) {
  TextReader reader("12 x\r\nnext\r\n", "t");
  EXPECT_EQ(12, reader.ReadInteger());
  EXPECT_EQ(' ', reader.ReadChar());
  reader.SkipLine();
  EXPECT_EQ("next", reader.ReadLine());
}

TEST(TextReaderTest, BadIntegersEndWithError106NamingTheFile) {
  // 3000000000 is above the 32-bit maximum of 2147483647, and 33 ones are still far too large
  // after the cut to 32 digits.
  for (const std::string& in : std::vector<std::string>{"abc", "12abc", "-", "3000000000", std::string(33, '1')}) {
    TextReader reader(in, "q-work/control.dat");
    try {
      reader.ReadInteger();
      // Reached only when no error was thrown.
      ADD_FAILURE() << "no error for " << in;
    } catch (const RunTimeError& error) {
      EXPECT_EQ(106, error.Code) << in;
      EXPECT_EQ("q-work/control.dat", error.File);
    }
  }
}

TEST(TextReaderTest, ReadsThroughAnInputFile) {
  TempDir dir;
  std::string path = dir.File("control.dat");
  WriteFileBytes(path, std::string(5000, 'a') + "\r\n" + "x7\r\n");
  InputFile file(path);
  TextReader reader(&file);
  // The other 4745 characters must be skipped here, or the number read below would start among
  // them instead of at "x7".
  EXPECT_EQ(std::string(255, 'a'), reader.ReadLine());
  try {
    reader.ReadInteger();
    ADD_FAILURE();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(106, error.Code);
    EXPECT_EQ(path, error.File);
  }
}

}  // namespace
