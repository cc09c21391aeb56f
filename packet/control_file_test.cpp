/*
 * Checks how control.dat text becomes a ControlFile and how conference numbers are written. Most
 * tests build the text with Lines and Control and pass it to Parse, which sets up a reader in
 * memory; one takes its text from the packet builder instead. The tables hold the odd inputs, each
 * run through the same checks, and the tests after them take up texts that end early and counts
 * that cannot be read. The tests share no state and can run in any order.
 */
#include "packet/control_file.h"

#include <gtest/gtest.h>

#include "packet/text_reader.h"
#include "platform/run_time_error.h"
#include "tests/support/packet_builder.h"

namespace {

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Lines 1 to 10 with `line5`, then the rest.
std::string Control(const std::string& line5, const std::vector<std::string>& rest) {
  std::vector<std::string> lines = {"Board", "City", "Phone", "Sysop", line5, "Date", "User",
                                    "",      "0",    "0"};
  lines.insert(lines.end(), rest.begin(), rest.end());
  return Lines(lines);
}

ControlFile Parse(const std::string& text, bool read_pairs = true) {
  // The reader lasts only for this call; the ControlFile returned owns its strings.
  TextReader reader(text, "control.dat");
  return ParseControlFile(&reader, read_pairs);
}

TEST(ControlFileTest, BuilderPacketGivesIdCountAndPairs) {
  QwkPacket packet;
  packet.bbs_id = "EXAMPLE";
  packet.conferences = {{0, "Main Board"}, {12, "A name longer than twelve"}, {123, "x"}};
  ControlFile control = Parse(ControlDat(packet));
  EXPECT_EQ("EXAMPLE", control.BbsId);
  // The count in the file is one less than the number of conferences: three give 2.
  EXPECT_EQ(2, control.Count);
  // ASSERT and not EXPECT, so the test stops before it indexes pairs that are not there.
  ASSERT_EQ(3u, control.Pairs.size());
  EXPECT_EQ("0", control.Pairs[0].Number);
  EXPECT_EQ("Main Board  ", control.Pairs[0].Name);
  EXPECT_EQ("A name longe", control.Pairs[1].Name);
  EXPECT_EQ("A name longer than twelve", control.Pairs[1].FullName);
  EXPECT_EQ("x", control.Pairs[2].FullName);
  EXPECT_EQ("123", control.Pairs[2].Number);
  EXPECT_EQ("x" + std::string(11, ' '), control.Pairs[2].Name);
}

TEST(ControlFileTest, BbsIdIsWhatFollowsTheFirstComma) {
  const struct {
    std::string line5, want;
  } kCases[] = {
      {"00000,EXAMPLE", "EXAMPLE"},
      {"NOCOMMA", "NOCOMMA"},       // no comma: the whole line
      {"1,A,B", "A,B"},             // only up to the first comma goes
      {"1, SPACED ", " SPACED "},   // blanks stay
      {"1,", ""},
      {"1," + std::string(300, 'x'), std::string(253, 'x')},  // the line is read as 255 characters
  };
  // The last case works out as 255 characters read, less the 2 of "1,", which leaves 253.
  for (const auto& c : kCases)
    EXPECT_EQ(c.want, Parse(Control(c.line5, {"0"})).BbsId) << c.line5;
}

TEST(ControlFileTest, CountAndPairs) {
  const struct {
    std::vector<std::string> rest;  // line 11 on
    int16_t count;
    std::vector<std::string> numbers;
    const char* note;
  } kCases[] = {
      {{"0", "7", "Seven"}, 0, {"7"}, "N = 0 reads one pair"},
      {{"-1", "7", "Seven"}, -1, {}, "N + 1 = 0: no pair"},
      {{"-5"}, -5, {}, "negative: no pair"},
      {{"2", "1", "One"}, 2, {"1", "", ""}, "pairs past the end are empty"},
      {{"", "1", "4", "Four"}, 1, {"4", ""}, "empty line 11: the next number is N"},
      {{"0 rest of line", " 1 2 ", "Name"}, 0, {"12"}, "blanks leave the number; only 4 read"},
      {{"0", "12345", "Name"}, 0, {"12345"}, "the whole number line"},
      {{"0", " 6 5 5 3 5 x", "Name"}, 0, {"65535x"}, "its blanks removed"},
      {{"65537", "9", "Nine", "8", "Eight"}, 1, {"9", "8"}, "the low 16 bits of N"},
      {{"32767", "1", "One"}, 32767, {}, "N + 1 wraps in 16 bits: no pair"},
  };
  for (const auto& c : kCases) {
    ControlFile control = Parse(Control("1,ID", c.rest));
    EXPECT_EQ(c.count, control.Count) << c.note;
    std::vector<std::string> numbers;
    // Only the numbers are compared: their count shows how often the loop ran and their text which
    // lines it took. For "2", "1", "One" it runs three times, and the two later pairs find no
    // text.
    for (const ConferencePair& pair : control.Pairs) numbers.push_back(pair.Number);
    EXPECT_EQ(c.numbers, numbers) << c.note;
  }
}

TEST(ControlFileTest, PairsPastTheEndAreEmptyWithTwelveBlankNames) {
  ControlFile control = Parse(Control("1,ID", {"0"}));
  ASSERT_EQ(1u, control.Pairs.size());
  EXPECT_EQ("", control.Pairs[0].Number);
  EXPECT_EQ(std::string(12, ' '), control.Pairs[0].Name);
  EXPECT_EQ("000", ConferenceNumberOf(control.Pairs[0])) << "an empty number line is conference 0";
}

TEST(ControlFileTest, NoPairsReadWhenTheConferenceIsGiven) {
  ControlFile control = Parse(Control("1,ID", {"3", "1", "One"}), false);
  EXPECT_EQ("ID", control.BbsId);
  // The count is still read and kept; only the pairs are left out.
  EXPECT_EQ(3, control.Count);
  EXPECT_TRUE(control.Pairs.empty());
}

TEST(ControlFileTest, LineFeedOnlyFileIsOneLongLine) {
  std::string text = Lines({"Board", "City", "Phone", "Sysop", "1,ID", "D", "U", "", "0", "0", "2",
                            "1", "One", "2", "Two"},
                           "\n");
  // The first ReadLine uses up the whole text, so the id is empty and the count reads as 0. N + 1
  // is then 1, which gives the single empty pair.
  ControlFile control = Parse(text);
  EXPECT_EQ("", control.BbsId);
  EXPECT_EQ(0, control.Count);
  ASSERT_EQ(1u, control.Pairs.size());
  EXPECT_EQ("", control.Pairs[0].Number);
}

TEST(ControlFileTest, EndMarkEndsTheReadableText) {
  std::string text = Control("1,ID", {"1", "5", "Five"});
  // The first "5" before a CR LF is the number line of the first pair, so the mark goes right in
  // front of it. The count before it is still read as 1, hence two pairs, both empty.
  text.insert(text.find("5\r\n"), "\x1a");
  ControlFile control = Parse(text);
  ASSERT_EQ(2u, control.Pairs.size());
  EXPECT_EQ("", control.Pairs[0].Number);
  EXPECT_EQ("", control.Pairs[1].Number);
}

TEST(ControlFileTest, CountThatIsNotANumberIsError106) {
  try {
    Parse(Control("1,ID", {"three", "1", "One"}));
    // Reached only when Parse does not throw; without it the test would pass in that case.
    ADD_FAILURE();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(106, error.Code);
  }
}

TEST(ControlFileTest, ConferenceNumberIsANumberFrom0To65535WithAtLeastThreeDigits) {
  // Just blanks are removed, so a tab, a sign or a letter makes the text no number. The value with
  // twenty nines is turned down by its length, before it is converted.
  const struct {
    const char* in;
    const char* want;
  } kCases[] = {
      {"0", "000"},      {"7", "007"},       {"12", "012"},     {"123", "123"},   {"0012", "012"},
      {"0007", "007"},   {" 12", "012"},     {"1 2", "012"},    {"12  ", "012"}, {"1234", "1234"},
      {"65535", "65535"}, {"0000000065535", "65535"},            {"00000", "000"},
      // No conference numbers.
      {"", ""},  {"  ", ""}, {"abc", ""}, {"-1", ""}, {"+1", ""}, {"65536", ""}, {"70000", ""},
      {"7x", ""}, {"1\t", ""}, {"99999999999999999999", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.want, ConferenceNumberOf(c.in)) << "'" << c.in << "'";
}

}  // namespace
