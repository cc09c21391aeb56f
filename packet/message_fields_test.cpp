/*
 * Tests the part of record filling that needs only the header block: RecordOf builds a block from
 * a QwkMessage and runs FillHeaderFields on it.
 */
#include "packet/message_fields.h"

#include <gtest/gtest.h>

#include "tests/support/packet_builder.h"

namespace {

MessageRecord RecordOf(const QwkMessage& message) {
  MessageRecord record;
  record.Header = HeaderBlock(message);
  FillHeaderFields(&record);
  return record;
}

// Only the end blanks go, so the two inside the name stay. The 25 letters fill the From field
// completely, leaving no blank to strip.
TEST(MessageFieldsTest, HeaderFieldsLoseTheirEndBlanks) {
  QwkMessage message;
  message.status = '*';
  message.number = "  42";
  message.to = " Jane  Doe ";
  message.from = std::string(25, 'F');
  message.subject = "";
  message.refer = "7";
  message.conference = 513;
  MessageRecord record = RecordOf(message);
  EXPECT_EQ('*', record.Status);
  EXPECT_EQ("42", record.Number);
  EXPECT_EQ("Jane  Doe", record.To);
  EXPECT_EQ(std::string(25, 'F'), record.From);
  EXPECT_EQ("", record.Subject);
  EXPECT_EQ("7", record.ReferNumber);
  EXPECT_EQ(std::optional<uint16_t>(513), record.Conference);
  EXPECT_FALSE(record.IsVote);
}

// 8224 is 0x2020, two blank bytes; its neighbour 8225 must still be a real conference.
TEST(MessageFieldsTest, TwoBlanksAreNoConferenceAndStatusVIsAVote) {
  QwkMessage message;
  message.conference = 8224;
  message.status = 'V';
  MessageRecord record = RecordOf(message);
  EXPECT_EQ(std::nullopt, record.Conference);
  EXPECT_TRUE(record.IsVote);
  message.conference = 8225;
  EXPECT_EQ(std::optional<uint16_t>(8225), RecordOf(message).Conference);
}

// The second call runs on a record already in use, so leftovers would show.
TEST(MessageFieldsTest, FieldsOfAnEarlierMessageAreReset) {
  MessageRecord record = RecordOf(QwkMessage{});
  record.MessageId = "<a@b>";
  record.Charset = MessageCharset::kUtf8;
  record.HeaderLines = 3;
  FillHeaderFields(&record);
  EXPECT_EQ("", record.MessageId);
  EXPECT_EQ(MessageCharset::kCp437, record.Charset);
  EXPECT_EQ(0u, record.HeaderLines);
}

}  // namespace
