/*
 * Runs ReadTextHeaderLines over a table of message texts, in which each text is split into the
 * header lines to be recognised and the text that must be left alone. The two parts are joined for
 * the call, and the length of the first part is then the byte count the result must report. The
 * cases cover several header styles, line ends and both character sets, and the note of a case
 * names it when a comparison fails.
 */
#include "packet/text_header_lines.h"

#include <gtest/gtest.h>

namespace {

const std::string kE3(1, static_cast<char>(0xE3));

TEST(TextHeaderLinesTest, QwkeLinesAndKludgesAtTheTop) {
  const struct {
    // Stands at the start of the text, and its length serves as the expected Bytes, so a line that
    // is not to be recognised belongs in rest.
    std::string header_lines;
    std::string rest;
    MessageCharset charset;
    // Fields a case leaves out keep their defaults, so the comparisons also show that nothing else
    // was filled in.
    TextHeaderLines want;
    const char* note;
  } kCases[] = {
      {"To: A Very Long Name Indeed Beyond 25" + kE3 + "From: Me" + kE3 + "Subject: Long" + kE3 + kE3, "Body",
       MessageCharset::kCp437, {.To = "A Very Long Name Indeed Beyond 25", .From = "Me", .Subject = "Long"},
       "QWKE lines and their blank line"},
      {"Subject: S" + kE3 + "To: T" + kE3, "Body" + kE3, MessageCharset::kCp437, {.To = "T", .Subject = "S"},
       "another order, no blank line"},
      {"To: T\rFrom: F\r\n", "Body", MessageCharset::kCp437, {.To = "T", .From = "F"},
       "ended by CR, and CR LF"},
      {"", "Hello" + kE3 + "To: not a header" + kE3, MessageCharset::kCp437, {}, "a To: further down is text"},
      {"@MSGID: <id@x>" + kE3 + "@TZ: 412c" + kE3 + "@REPLY: r1" + kE3 + "@VIA: HUB/NODE" + kE3 +
           "@REPLYTO: a@b" + kE3,
       kE3 + "Body", MessageCharset::kCp437,
       {.MessageId = "id@x", .InReplyTo = "r1", .ReplyTo = "a@b", .Via = "HUB/NODE", .UtcOffsetMinutes = -300},
       "@ kludges; the blank line after them is text"},
      {"\x01MSGID: 1:2/3 abcd" + kE3 + "\x01PID: Door 1" + kE3 + "\x01TZUTC: -0400" + kE3 + "\x01REPLY: 1:2/4 ef" +
           kE3,
       "Body", MessageCharset::kCp437, {.MessageId = "1:2/3 abcd", .InReplyTo = "1:2/4 ef", .UtcOffsetMinutes = -240},
       "FidoNet kludges"},
      {"", "\x01hColour" + kE3, MessageCharset::kCp437, {}, "a colour code is text"},
      {"\xFF@SUBJECT: Older" + kE3, "Body", MessageCharset::kCp437, {.Subject = "Older"},
       "@SUBJECT: behind 0xFF"},
      {"Title: Oldest" + kE3 + "Title: second" + kE3, "", MessageCharset::kCp437, {.Subject = "Oldest"},
       "the first of a kind counts"},
      {"To: \xE3\x81\x82\r\n\n", "Body", MessageCharset::kUtf8, {.To = "\xE3\x81\x82"},
       "UTF-8: 0xE3 is in the value, LF ends the line"},
      {"To: T", "", MessageCharset::kCp437, {.To = "T"}, "a line without an end"},
      {"", "", MessageCharset::kCp437, {}, "no text"},
  };
  for (const auto& c : kCases) {
    TextHeaderLines got = ReadTextHeaderLines(c.header_lines + c.rest, c.charset);
    EXPECT_EQ(c.want.To, got.To) << c.note;
    EXPECT_EQ(c.want.From, got.From) << c.note;
    EXPECT_EQ(c.want.Subject, got.Subject) << c.note;
    EXPECT_EQ(c.want.MessageId, got.MessageId) << c.note;
    EXPECT_EQ(c.want.InReplyTo, got.InReplyTo) << c.note;
    EXPECT_EQ(c.want.ReplyTo, got.ReplyTo) << c.note;
    EXPECT_EQ(c.want.Via, got.Via) << c.note;
    EXPECT_EQ(c.want.UtcOffsetMinutes, got.UtcOffsetMinutes) << c.note;
    // Line ends count as consumed: "Subject: S" and "To: T", each with its one-byte end, give 11 +
    // 6 = 17.
    EXPECT_EQ(c.header_lines.size(), got.Bytes) << c.note;
  }
}

}  // namespace
