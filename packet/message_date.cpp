/*
 * Turns date, time and time-zone texts into MessageDate values and minutes east of UTC. HeaderDate
 * and WhenWrittenDate cut their text at fixed positions, check the parts with Digits and the day
 * with DaysInMonth, and return an untouched MessageDate if the date fails. WhenWrittenDate then
 * offers each word after the time to ZoneCodeOffset and IsoOffset. No state is kept between calls.
 */
#include "packet/message_date.h"

#include <cstdint>

#include "toolkit/text.h"

namespace {
constexpr int kZoneMinutesMask = 0x0FFF;
constexpr int kZoneEast = 0x1000;
constexpr int kZoneWest = 0x2000;
constexpr int kZoneUs = 0x4000;  // US zones are west of UTC
constexpr int kZoneDaylight = 0x8000;
constexpr int kMaxOffsetMinutes = 14 * 60;

std::string_view WithoutBlanks(std::string_view text) { return TrimmedView(text, " \t"); }

// `text` as decimal digits only, from `min` to `max`.
std::optional<int> Digits(std::string_view text, int min, int max) {
  if (text.empty()) return {};
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return {};
    value = value * 10 + (c - '0');
  }
  if (value < min || value > max) return {};
  return value;
}

// "+hhmm" or "-hhmm" as minutes east of UTC.
std::optional<int> IsoOffset(std::string_view text) {
  if (text.size() != 5 || (text[0] != '+' && text[0] != '-')) return {};
  auto hours = Digits(text.substr(1, 2), 0, 14);
  auto minutes = Digits(text.substr(3, 2), 0, 59);
  // The sum needs its own check: "+1430" passes both part checks but makes 870 minutes, over the
  // limit of 840.
  if (!hours || !minutes || *hours * 60 + *minutes > kMaxOffsetMinutes) return {};
  int offset = *hours * 60 + *minutes;
  return text[0] == '-' ? -offset : offset;
}
}  // namespace

// `month` indexes the table unchecked, so callers must have it within 1 to 12 first.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

MessageDate HeaderDate(std::string_view date, std::string_view time) {
  MessageDate result;
  if (date.size() != 8 || date[2] != '-' || date[5] != '-') return result;
  auto month = Digits(date.substr(0, 2), 1, 12);
  auto day = Digits(date.substr(3, 2), 1, 31);
  auto year = Digits(date.substr(6, 2), 0, 99);
  if (!month || !day || !year) return result;
  int full_year = *year < 70 ? 2000 + *year : 1900 + *year;
  if (*day > DaysInMonth(full_year, *month)) return result;
  result.Year = full_year;
  result.Month = *month;
  result.Day = *day;
  if (time.size() == 5 && time[2] == ':') {
    auto hour = Digits(time.substr(0, 2), 0, 23);
    auto minute = Digits(time.substr(3, 2), 0, 59);
    // Both parts or neither: "25:00" leaves hour and minute as they were, and the date still
    // stands.
    if (hour && minute) {
      result.Hour = *hour;
      result.Minute = *minute;
    }
  }
  return result;
}

std::optional<int> ZoneCodeOffset(std::string_view code) {
  code = WithoutBlanks(code);
  if (code.empty() || code.size() > 4) return {};
  int value = 0;
  for (char c : code) {
    int digit = HexDigit(c);
    if (digit < 0) return {};
    value = value * 16 + digit;
  }
  int minutes = value & kZoneMinutesMask;
  bool west = (value & (kZoneWest | kZoneUs)) != 0;
  bool east = (value & kZoneEast) != 0;
  // Equal flags mean no direction or two; of these only a plain 0 is accepted, as UTC.
  if (west == east) {
    if (value == 0) return 0;
    return {};  // no direction, or both
  }
  int offset = west ? -minutes : minutes;
  // C12C has the US and daylight bits: 0x12C gives -300, and the added hour makes it -240.
  if (value & kZoneDaylight) offset += 60;
  if (offset < -kMaxOffsetMinutes || offset > kMaxOffsetMinutes) return {};
  return offset;
}

MessageDate WhenWrittenDate(std::string_view text) {
  MessageDate result;
  text = WithoutBlanks(text);
  if (text.size() < 15 || text[8] != 'T') return result;
  auto year = Digits(text.substr(0, 4), 1, 9999);
  auto month = Digits(text.substr(4, 2), 1, 12);
  auto day = Digits(text.substr(6, 2), 1, 31);
  auto hour = Digits(text.substr(9, 2), 0, 23);
  auto minute = Digits(text.substr(11, 2), 0, 59);
  // 60 is let through for a leap second.
  auto second = Digits(text.substr(13, 2), 0, 60);
  // The order matters: the parts are known to be set and in range before they are dereferenced for
  // DaysInMonth.
  if (!year || !month || !day || !hour || !minute || !second || *day > DaysInMonth(*year, *month))
    return result;
  result = {*year, *month, *day, *hour, *minute, *second, std::nullopt};
  // The rest: words apart by blanks, an ISO offset right after the time or as a word.
  std::string_view rest = text.substr(15);
  while (!rest.empty()) {
    rest = WithoutBlanks(rest);
    size_t end = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // An ISO offset has five characters and a zone code at most four, so neither can be taken for
    // the other. A zone code overwrites what is there, while an ISO offset only fills a gap, so
    // their order does not matter.
    if (auto zone = ZoneCodeOffset(word)) {
      result.UtcOffsetMinutes = zone;
    } else if (auto iso = IsoOffset(word); iso && !result.UtcOffsetMinutes) {
      result.UtcOffsetMinutes = iso;
    }
  }
  return result;
}
