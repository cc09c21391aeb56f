/*
 * Tests the section parser on text in memory, and the section index through files written to a
 * temporary directory. SubjectsAt opens such a file with HeadersDat and reduces each requested
 * offset to one string, which lets a table of cases compare whole results at once. In those
 * results "-" means no section, while an empty string means a section that gave no subject.
 */
#include "packet/headers_dat.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

constexpr uint64_t kMessagesSize = 128 * 10;  // headers may be at offsets 0 to 1152

// The sections HeadersDat finds in `bytes`, by the offsets asked for; "-" for none.
std::vector<std::string> SubjectsAt(const std::string& bytes, const std::vector<uint64_t>& offsets) {
  // Declared before headers, so it is destroyed after the reader that has a file in it open.
  TempDir dir;
  WriteFileBytes(dir.File("headers.dat"), bytes);
  HeadersDat headers(dir.File("headers.dat"), kMessagesSize);
  std::vector<std::string> subjects;
  for (uint64_t offset : offsets) {
    HeadersSection section;
    subjects.push_back(headers.SectionAt(offset, &section) ? section.Subject : "-");
  }
  return subjects;
}

// Line ends are mixed on purpose. Sender must win over the From line after it, Message-ID over
// X-FTN-MSGID, and the Subject below "[100]" must not replace the first one.
TEST(HeadersDatTest, KeysOfASection) {
  HeadersSection s = ParseHeadersSection(
      "Utf8 = true\r\nTO = Someone With A Name Longer Than Twenty-Five\r\nsender= Me Myself\n"
      "From = not this\nSubject=  A subject of more than twenty-five characters  \n"
      "Message-ID = <1.2@vert>\nIn-Reply-To = <0.1@vert>\nReply-To = me@example.org\n"
      "WhenWritten = 20240115T123456-0500 412c\nConference = Local Chat\nno equals sign\n"
      "X-FTN-MSGID = 1:2/3 ab\n[100]\nSubject = the next section\n");
  EXPECT_TRUE(s.Utf8);
  EXPECT_EQ("Someone With A Name Longer Than Twenty-Five", s.To);
  EXPECT_EQ("Me Myself", s.From);
  EXPECT_EQ("A subject of more than twenty-five characters", s.Subject);
  EXPECT_EQ("1.2@vert", s.MessageId);
  EXPECT_EQ("0.1@vert", s.InReplyTo);
  EXPECT_EQ("me@example.org", s.ReplyTo);
  EXPECT_EQ("Local Chat", s.Conference);
  EXPECT_EQ(2024, s.WhenWritten.Year);
  // The ISO offset and the zone code agree here: 0x12C is 300 minutes, and the code's direction is
  // west.
  EXPECT_EQ(std::optional<int>(-300), s.WhenWritten.UtcOffsetMinutes);
}

TEST(HeadersDatTest, FallbackKeys) {
  HeadersSection s = ParseHeadersSection(
      "Utf8 = no\nFrom = Old Style\nX-FTN-MSGID = 1:2/3 ab\nX-FTN-REPLY = 1:2/4 cd\nConference = 7\n"
      "X-FTN-AREA = FIDO_CHAT\n");
  EXPECT_FALSE(s.Utf8);
  EXPECT_EQ("Old Style", s.From);
  EXPECT_EQ("1:2/3 ab", s.MessageId);
  EXPECT_EQ("1:2/4 cd", s.InReplyTo);
  EXPECT_EQ("FIDO_CHAT", s.Conference) << "a Conference that is a number names nothing";
}

TEST(HeadersDatTest, SectionsByHeaderOffset) {
  // Longer than the 65,536-byte read piece, so the scan has to carry a line over from one piece to
  // the next.
  const std::string long_line(100000, 'x');
  // Hex 81 is 129, not a multiple of 128, and 2800 is 10240, past the 1280 bytes of messages; 480
  // is 1152, the last block. The binary case gives its length, 26, because its first byte is a NUL
  // that would otherwise end the string.
  const struct {
    std::string bytes;
    std::vector<uint64_t> offsets;
    std::vector<std::string> subjects;
    const char* note;
  } kCases[] = {
      {"[80]\nSubject = one\n[100]\r\nSubject = two\r\n", {128, 256, 384}, {"one", "two", "-"}, "two sections"},
      {"[80]\nSubject = first\n[80]\nSubject = again\n", {128}, {"first"}, "a duplicate: the first counts"},
      {"[81]\nSubject = odd\n[2800]\nSubject = beyond\n[zz]\nSubject = no\n[]\n[80\n", {128, 10240}, {"-", "-"},
       "names that are no header offset"},
      {"Subject = before any section\n  [ 0 ]  \nSubject = block one\n[480]", {0, 1152}, {"block one", ""},
       "blanks around a name; a last section without lines"},
      {long_line + "\n[100]\nSubject = " + long_line + "\n" + long_line, {256},
       {std::string(kMaxValueBytes, 'x')}, "100,000-character lines; a value is cut"},
      {"[100]\n" + std::string(kMaxSectionBytes, '\n') + "Subject = too far\n", {256}, {""},
       "a section is read up to its limit"},
      {std::string("\0\xff[80]\x1a\n[80]\nSubject = \x01\x02\n", 26), {128}, {"\x01\x02"}, "binary bytes"},
      {"", {128}, {"-"}, "an empty file"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.subjects, SubjectsAt(c.bytes, c.offsets)) << c.note;
}

// Offset 128 would be a valid header offset, so the result is false only because there is no file.
TEST(HeadersDatTest, NoFile) {
  HeadersDat headers("", kMessagesSize);
  HeadersSection section;
  EXPECT_FALSE(headers.Exists());
  EXPECT_FALSE(headers.SectionAt(128, &section));
}

}  // namespace
