/*
 * Builds a message record in layers, from the least to the most preferred source. FillHeaderFields
 * sets or resets the fields from the fixed header block; FillMessageRecord calls it first, then
 * lays the text's header lines and the HEADERS.DAT section over the result. The charset must be
 * settled before the text is read, as both the line reader and the line count depend on it.
 */
#include "packet/message_fields.h"

#include <algorithm>
#include <optional>

#include "packet/headers_dat.h"
#include "packet/message_date.h"
#include "packet/message_header.h"
#include "packet/text_header_lines.h"
#include "toolkit/text.h"

void FillHeaderFields(MessageRecord* record) {
  const char* header = record->Header.data();
  auto field = [header](HeaderField f) { return StripChar(StripMode::kBothEnds, ' ', HeaderFieldText(header, f)); };
  record->Status = header[kHeaderStatus.Offset];
  uint16_t conference = MessageConference(header);
  record->Conference = conference == kNoConferenceNumber ? std::nullopt : std::optional<uint16_t>(conference);
  record->Number = field(kHeaderNumber);
  record->ReferNumber = field(kHeaderRefer);
  record->To = field(kHeaderTo);
  record->From = field(kHeaderFrom);
  record->Subject = field(kHeaderSubject);
  record->MessageId.clear();
  record->InReplyTo.clear();
  record->References.clear();
  record->ReplyTo.clear();
  record->Via.clear();
  record->ConferenceName.clear();
  // Passed with its blanks, because HeaderDate goes by fixed positions and lengths.
  record->Date = HeaderDate(HeaderFieldText(header, kHeaderDate), HeaderFieldText(header, kHeaderTime));
  record->Charset = MessageCharset::kCp437;
  record->HeaderLines = 0;
  record->HeaderTextBytes = 0;
  record->IsVote = record->Status == 'V';
}

void FillMessageRecord(HeadersDat* headers, MessageRecord* record) {
  FillHeaderFields(record);
  HeadersSection section;
  // Without a section, `section` keeps its empty defaults, and the steps below fall through to the
  // text's lines.
  if (headers && headers->SectionAt(record->HeaderOffset, &section) && section.Utf8)
    record->Charset = MessageCharset::kUtf8;
  TextHeaderLines lines = ReadTextHeaderLines(record->Text, record->Charset);
  // When both sources are empty the field keeps what the header block gave it.
  auto first_of = [](std::string* field, const std::string& from_headers, const std::string& from_lines) {
    if (!from_headers.empty()) {
      *field = from_headers;
    } else if (!from_lines.empty()) {
      *field = from_lines;
    }
  };
  first_of(&record->To, section.To, lines.To);
  first_of(&record->From, section.From, lines.From);
  first_of(&record->Subject, section.Subject, lines.Subject);
  first_of(&record->MessageId, section.MessageId, lines.MessageId);
  first_of(&record->InReplyTo, section.InReplyTo, lines.InReplyTo);
  first_of(&record->ReplyTo, section.ReplyTo, lines.ReplyTo);
  record->Via = lines.Via;
  record->ConferenceName = section.Conference;
  if (section.WhenWritten.Year != 0) record->Date = section.WhenWritten;
  // A WhenWritten without a zone still gets the offset of the text's lines; a record without a
  // date gets none.
  if (!record->Date.UtcOffsetMinutes && record->Date.Year != 0) record->Date.UtcOffsetMinutes = lines.UtcOffsetMinutes;
  record->HeaderTextBytes = lines.Bytes;
  // The cast matters where char is signed: the byte in the text is then negative and would not
  // equal the int 0xE3.
  const char line_end = record->Charset == MessageCharset::kUtf8 ? '\n' : static_cast<char>(0xE3);
  record->HeaderLines = static_cast<size_t>(std::count(record->Text.begin(),
                                                       record->Text.begin() + static_cast<std::ptrdiff_t>(lines.Bytes), line_end));
}
