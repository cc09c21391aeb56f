/*
 * Turns a QwkMessage into a record with a chosen charset and compares its classic text with the
 * expected bytes, once for each way of ending lines.
 */
#include "writers/text_writer.h"

#include <gtest/gtest.h>

#include "tests/support/packet_builder.h"

namespace {

MessageRecord RecordOf(const QwkMessage& message, MessageCharset charset) {
  MessageRecord record;
  record.Header = HeaderBlock(message);
  record.Text = TextBlocks(message);
  record.Charset = charset;
  return record;
}

TEST(TextWriterTest, CodePage437TextIsTheClassicText) {
  QwkMessage message;
  // The 0xE3 bytes inside the third string act as separators too and each end a line, while its LF
  // and CR are copied unchanged.
  message.text = QwkText({"First line", "", "\xE3\xE3 a\nb\rc", "last"}) + "tail";
  std::string out;
  AppendTextMessage(RecordOf(message, MessageCharset::kCp437), &out);
  EXPECT_EQ(ExpectedMessageText(message), out);
}

// A UTF-8 message keeps its 0xE3 bytes (a lead byte of many characters); LF and CR LF end lines.
TEST(TextWriterTest, Utf8TextEndsLinesAtLineFeeds) {
  const std::string end = "\f\r\n\r\n";
  const std::string no_text = ExpectedMessageText(QwkMessage{});
  // Cutting the end off a message without text leaves the header, which is the same for each case
  // because only the text differs.
  const std::string header = no_text.substr(0, no_text.size() - end.size());
  const struct {
    std::string text;
    std::string lines;
  } kCases[] = {
      {"\xE3\x81\x93\xE3\x82\x93\nline two\r\n", "\xE3\x81\x93\xE3\x82\x93\r\nline two\r\n"},
      {"no end", "no end"},
      {"a\n\nb", "a\r\n\r\nb"},
      {"cr\ralone\n", "cr\ralone\r\n"},
  };
  for (const auto& c : kCases) {
    QwkMessage message;
    message.text = c.text;
    MessageRecord record = RecordOf(message, MessageCharset::kUtf8);
    std::string out;
    AppendTextMessage(record, &out);
    // The spaces that fill the last block stay in the output, after the last line end and before
    // the form feed.
    std::string padding(record.Text.size() - c.text.size(), ' ');
    EXPECT_EQ(header + c.lines + padding + end, out) << c.text;
  }
}

}  // namespace
