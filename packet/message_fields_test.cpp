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

TEST(MessageFieldsTest, HeaderDates) {
  struct Case {
    const char* date;
    const char* time;
    int year, month, day, hour, minute;
  } cases[] = {
      {"01-15-24", "12:30", 2024, 1, 15, 12, 30},
      {"12-31-69", "23:59", 2069, 12, 31, 23, 59},
      {"01-01-70", "00:00", 1970, 1, 1, 0, 0},
      {"06-30-99", "25:00", 1999, 6, 30, 0, 0},  // not a time: midnight
      {"06-30-99", "     ", 1999, 6, 30, 0, 0},
      {"13-01-99", "12:00", 0, 0, 0, 0, 0},
      {"00-10-99", "12:00", 0, 0, 0, 0, 0},
      {"01-32-99", "12:00", 0, 0, 0, 0, 0},
      {"01/15/24", "12:30", 0, 0, 0, 0, 0},
      {" 1-15-24", "12:30", 0, 0, 0, 0, 0},
      {"        ", "     ", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    MessageDate date = HeaderDate(c.date, c.time);
    EXPECT_EQ(c.year, date.Year) << c.date;
    EXPECT_EQ(c.month, date.Month) << c.date;
    EXPECT_EQ(c.day, date.Day) << c.date;
    EXPECT_EQ(c.hour, date.Hour) << c.date << " " << c.time;
    EXPECT_EQ(c.minute, date.Minute) << c.date << " " << c.time;
    EXPECT_EQ(std::nullopt, date.UtcOffsetMinutes);
  }
}

}  // namespace
