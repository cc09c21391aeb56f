/*
 * Peels the header lines off the top of a message's text. ReadTextHeaderLines cuts off one line at
 * a time and passes it to ReadLine, which stores the value and tells whether it was a header line;
 * the first that is not ends the loop. Bytes moves on only past accepted lines and the blank line
 * that closes QWKE lines, so it marks where the text proper begins.
 */
#include "packet/text_header_lines.h"

#include "packet/message_date.h"
#include "toolkit/text.h"

namespace {
constexpr char kQwkLineEnd = static_cast<char>(0xE3);
constexpr char kKludgeMark = '\x01';

std::string_view Trimmed(std::string_view text) { return TrimmedView(text); }

// The value after `prefix` when `line` starts with it.
std::optional<std::string_view> After(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return {};
  return Trimmed(line.substr(prefix.size()));
}

// An empty value does not count as set: after a bare "To:", a later "To: Ann" still fills the
// field.
void SetOnce(std::string* field, std::string_view value) {
  if (field->empty()) *field = value;
}

// "\x01WORD: value" or "\x01WORD value": the word (two or more upper-case letters, digits or
// '-', a letter first) and the value; none for other lines, such as colour codes ("\x01h").
std::optional<std::pair<std::string_view, std::string_view>> FidoKludge(std::string_view line) {
  if (line.size() < 3 || line[0] != kKludgeMark || line[1] < 'A' || line[1] > 'Z') return {};
  size_t end = 1;
  while (end < line.size() && ((line[end] >= 'A' && line[end] <= 'Z') || (line[end] >= '0' && line[end] <= '9') ||
                               line[end] == '-'))
    ++end;
  // The word starts at 1, so an end below 3 means a single letter. A word must stop at ':', a
  // blank or the end of the line, which refuses "\x01MSGIDx".
  if (end < 3 || (end < line.size() && line[end] != ':' && line[end] != ' ')) return {};
  std::string_view value = line.substr(end);
  // Drops only the colon after the word; those inside the value, as in "1:2/3 abcd", stay.
  if (value.starts_with(':')) value.remove_prefix(1);
  return std::pair(line.substr(1, end - 1), Trimmed(value));
}

// "+hhmm", "-hhmm" or "hhmm" as minutes east of UTC.
std::optional<int> FidoZone(std::string_view text) {
  int sign = 1;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    sign = text[0] == '-' ? -1 : 1;
    text.remove_prefix(1);
  }
  if (text.size() != 4) return {};
  for (char c : text)
    if (c < '0' || c > '9') return {};
  int hours = (text[0] - '0') * 10 + (text[1] - '0');
  int minutes = (text[2] - '0') * 10 + (text[3] - '0');
  if (hours > 14 || minutes > 59) return {};
  // The sign covers hours and minutes together: "-0530" gives -(5 * 60 + 30) = -330.
  return sign * (hours * 60 + minutes);
}

// Reads one line into `lines` when it is a header line; false when it is not. `qwke` is set
// for QWKE lines.
bool ReadLine(std::string_view line, TextHeaderLines* lines, bool* qwke) {
  if (auto value = After(line, "To:")) {
    SetOnce(&lines->To, *value);
  } else if (auto from = After(line, "From:")) {
    SetOnce(&lines->From, *from);
  } else if (auto subject = After(line, "Subject:")) {
    SetOnce(&lines->Subject, *subject);
  } else if (auto title = After(line, "Title:")) {
    // Shares the field with "Subject:", so whichever comes first with a value wins.
    SetOnce(&lines->Subject, *title);
  } else if (auto old_subject = After(line.substr(line.starts_with('\xFF') ? 1 : 0), "@SUBJECT:")) {
    SetOnce(&lines->Subject, *old_subject);
  } else {
    *qwke = false;
    // The colon belongs to each prefix, so "@REPLY:" does not catch an "@REPLYTO:" line.
    if (auto id = After(line, "@MSGID:")) {
      SetOnce(&lines->MessageId, WithoutAngleBrackets(*id));
    } else if (auto reply = After(line, "@REPLY:")) {
      SetOnce(&lines->InReplyTo, WithoutAngleBrackets(*reply));
    } else if (auto zone = After(line, "@TZ:")) {
      if (!lines->UtcOffsetMinutes) lines->UtcOffsetMinutes = ZoneCodeOffset(*zone);
    } else if (auto via = After(line, "@VIA:")) {
      SetOnce(&lines->Via, *via);
    } else if (auto reply_to = After(line, "@REPLYTO:")) {
      SetOnce(&lines->ReplyTo, *reply_to);
    } else if (auto kludge = FidoKludge(line)) {
      // A kludge with some other word stores nothing but still counts as a header line, so reading
      // goes on after it.
      const auto& [word, kludge_value] = *kludge;
      if (word == "MSGID") SetOnce(&lines->MessageId, WithoutAngleBrackets(kludge_value));
      if (word == "REPLY") SetOnce(&lines->InReplyTo, WithoutAngleBrackets(kludge_value));
      // A zone that FidoZone cannot read leaves the offset unset, and a later zone line may still
      // give it.
      if (word == "TZUTC" && !lines->UtcOffsetMinutes) lines->UtcOffsetMinutes = FidoZone(kludge_value);
    } else {
      return false;
    }
    return true;
  }
  *qwke = true;
  return true;
}
}  // namespace

std::string WithoutAngleBrackets(std::string_view id) {
  id = TrimmedView(id, " \t\r");
  // Needs both brackets, and trims again for blanks inside them: "< 1@vert >" becomes "1@vert".
  if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = TrimmedView(id.substr(1, id.size() - 2), " \t\r");
  return std::string(id);
}

TextHeaderLines ReadTextHeaderLines(std::string_view text, MessageCharset charset) {
  const char line_end = charset == MessageCharset::kUtf8 ? '\n' : kQwkLineEnd;
  const char ends[] = {line_end, '\r'};
  TextHeaderLines lines;
  bool any_qwke = false;
  for (size_t at = 0; at < text.size();) {
    // The length is given because the array has no closing zero.
    size_t end = text.find_first_of(std::string_view(ends, 2), at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    // In the UTF-8 text "To: Ann\r\nHi" the CR is at 7, so next goes from 8 to 9 and Bytes ends up
    // at "Hi". Without this step the LF would read as a blank line and end the header lines early.
    if (end != std::string_view::npos && text[end] == '\r' && next < text.size() &&
        (text[next] == '\n' || text[next] == line_end))
      ++next;  // CR LF, or CR and the line end, end one line
    bool qwke = false;
    if (line.empty() || !ReadLine(line, &lines, &qwke)) {
      // After kludges alone a blank line belongs to the text and is not counted.
      if (line.empty() && any_qwke && end != std::string_view::npos) lines.Bytes = next;  // the blank line after QWKE lines
      break;
    }
    // Stays set once a QWKE line was seen, so kludges between it and the blank line do not matter.
    any_qwke = any_qwke || qwke;
    lines.Bytes = next;
    at = next;
  }
  return lines;
}
