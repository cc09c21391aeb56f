#include "packet/message_fields.h"

#include <optional>

#include "packet/message_header.h"
#include "toolkit/text.h"

namespace {
constexpr uint16_t kNoConference = 0x2020;  // two blanks where the number belongs

// Two decimal digits from `min` to `max`.
std::optional<int> TwoDigits(std::string_view text, int min, int max) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return {};
  int value = (text[0] - '0') * 10 + (text[1] - '0');
  if (value < min || value > max) return {};
  return value;
}
}  // namespace

MessageDate HeaderDate(std::string_view date, std::string_view time) {
  MessageDate result;
  if (date.size() != 8 || date[2] != '-' || date[5] != '-') return result;
  auto month = TwoDigits(date.substr(0, 2), 1, 12);
  auto day = TwoDigits(date.substr(3, 2), 1, 31);
  auto year = TwoDigits(date.substr(6, 2), 0, 99);
  if (!month || !day || !year) return result;
  result.Year = *year < 70 ? 2000 + *year : 1900 + *year;
  result.Month = *month;
  result.Day = *day;
  if (time.size() == 5 && time[2] == ':') {
    auto hour = TwoDigits(time.substr(0, 2), 0, 23);
    auto minute = TwoDigits(time.substr(3, 2), 0, 59);
    if (hour && minute) {
      result.Hour = *hour;
      result.Minute = *minute;
    }
  }
  return result;
}

void FillHeaderFields(MessageRecord* record) {
  const char* header = record->Header.data();
  auto field = [header](HeaderField f) { return StripChar(StripMode::kBothEnds, ' ', HeaderFieldText(header, f)); };
  record->Status = header[kHeaderStatus.Offset];
  uint16_t conference = MessageConference(header);
  record->Conference = conference == kNoConference ? std::nullopt : std::optional<uint16_t>(conference);
  record->Number = field(kHeaderNumber);
  record->ReferNumber = field(kHeaderRefer);
  record->To = field(kHeaderTo);
  record->From = field(kHeaderFrom);
  record->Subject = field(kHeaderSubject);
  record->MessageId.clear();
  record->InReplyTo.clear();
  record->References.clear();
  record->ReplyTo.clear();
  record->Date = HeaderDate(HeaderFieldText(header, kHeaderDate), HeaderFieldText(header, kHeaderTime));
  record->Charset = MessageCharset::kCp437;
  record->HeaderLines = 0;
  record->IsVote = record->Status == 'V';
}
