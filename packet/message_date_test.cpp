/*
 * Checks the date functions with tables of texts and expected values, where year 0 stands for a
 * rejected date. The cases sit at the edges of the accepted ranges, such as the turn of the
 * two-digit years, leap days and zone codes without a usable direction.
 */
#include "packet/message_date.h"

#include <gtest/gtest.h>

namespace {

// Years 69 and 70 are the two sides of the century split, 2069 and 1970. A bad time keeps the date
// at midnight, but a bad date also drops a good time.
TEST(MessageDateTest, HeaderDates) {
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
      {"02-29-24", "12:00", 2024, 2, 29, 12, 0},
      {"02-29-23", "12:00", 0, 0, 0, 0, 0},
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
    // The header block's date and time carry no zone, so no case may yield an offset.
    EXPECT_EQ(std::nullopt, date.UtcOffsetMinutes);
  }
}

// 1900 is divisible by 100 but not by 400 and has no leap day; 2000 has one.
TEST(MessageDateTest, DaysInMonth) {
  const struct {
    int year, month, days;
  } kCases[] = {{2024, 1, 31}, {2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28},
                {2000, 2, 29}, {2023, 4, 30}, {2023, 11, 30}, {2023, 12, 31}};
  for (const auto& c : kCases) EXPECT_EQ(c.days, DaysInMonth(c.year, c.month)) << c.year << "-" << c.month;
}

// 903C is east with the daylight bit, so 60 + 60 gives 120; 1159 is 0x159, or 345 minutes east.
// 1000 has a direction and no minutes, which is a valid 0.
TEST(MessageDateTest, ZoneCodes) {
  const struct {
    const char* code;
    std::optional<int> offset;
  } kCases[] = {
      {"412C", -300}, {"412c", -300}, {"C12C", -240}, {"103C", 60}, {"903C", 120},
      {"0", 0},       {" 0000 ", 0},  {"2078", -120}, {"1159", 345}, {"1000", 0},
      {"012C", {}},   // minutes without a direction
      {"312C", {}},   // both directions
      {"1FFF", {}},   // more than 14 hours
      {"", {}},       {"12345", {}}, {"41G2", {}},  {"-412C", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.offset, ZoneCodeOffset(c.code)) << c.code;
}

// The first two cases differ in the daylight bit of the zone code, -300 against -240. "zz" is
// neither kind of offset and is passed over without spoiling the date.
TEST(MessageDateTest, WhenWritten) {
  const struct {
    const char* text;
    MessageDate date;
  } kCases[] = {
      {"20240115T123456 412C", {2024, 1, 15, 12, 34, 56, -300}},
      {"20240115T123456-0500 c12c", {2024, 1, 15, 12, 34, 56, -240}},  // the zone code decides
      {"20240115T123456+0100", {2024, 1, 15, 12, 34, 56, 60}},
      {" 19991231T235959 ", {1999, 12, 31, 23, 59, 59, {}}},
      {"20240115T123456 zz", {2024, 1, 15, 12, 34, 56, {}}},
      {"20240229T000000 0", {2024, 2, 29, 0, 0, 0, 0}},
      {"20230229T000000", {}},
      {"20240115 123456", {}},
      {"2024-01-15T12:34:56", {}},
      {"20241315T123456", {}},
      {"20240115T246000", {}},
      {"", {}},
  };
  for (const auto& c : kCases) {
    MessageDate date = WhenWrittenDate(c.text);
    EXPECT_EQ(c.date.Year, date.Year) << c.text;
    // For a rejected text only the year is compared.
    if (c.date.Year == 0) continue;
    EXPECT_EQ((std::vector<int>{c.date.Month, c.date.Day, c.date.Hour, c.date.Minute, c.date.Second}),
              (std::vector<int>{date.Month, date.Day, date.Hour, date.Minute, date.Second}))
        << c.text;
    EXPECT_EQ(c.date.UtcOffsetMinutes, date.UtcOffsetMinutes) << c.text;
  }
}

}  // namespace
