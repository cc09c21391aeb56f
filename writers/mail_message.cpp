#include "writers/mail_message.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "packet/message_date.h"
#include "platform/cp437.h"

namespace {

constexpr size_t kLineLimit = 78;
constexpr size_t kLabelMax = 63;
constexpr size_t kLocalPartMax = 40;  // so that an address fits on a header line
constexpr size_t kMessageIdMax = 200;  // of the part before "@" of a made-up id
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kWordStart = "=?utf-8?B?";
constexpr std::string_view kWordEnd = "?=";
constexpr size_t kWordBytesMax = 45;  // an encoded word holds at most 75 characters

bool IsAtext(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool IsDotAtom(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.' ? text[i + 1] == '.' : !IsAtext(text[i])) return false;
  }
  return true;
}

// A text of the record's charset as valid UTF-8 without control characters: code page 437
// converted, UTF-8 kept with U+FFFD for what is not UTF-8. C0 controls other than the tab, DEL
// and the C1 controls are left out; in header values (`blank_controls`) they and the tab become
// blanks, so that no value can end its line.
std::string CleanUtf8(std::string_view text, MessageCharset charset, bool blank_controls) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
    return std::string(text);
  std::string utf8 = charset == MessageCharset::kUtf8 ? std::string(text) : Cp437ToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (std::string_view rest(utf8); !rest.empty();) {
    Utf8Char c = DecodeUtf8Char(rest);
    rest.remove_prefix(c.Length);
    if (!c.Valid || !c.Complete) {
      out += kReplacement;
      continue;
    }
    bool control = c.CodePoint < 0x20 || (c.CodePoint >= 0x7F && c.CodePoint < 0xA0);
    if (control && (blank_controls || c.CodePoint != '\t')) {
      if (blank_controls) out.push_back(' ');
      continue;
    }
    AppendUtf8(c.CodePoint, &out);
  }
  return out;
}

bool IsPlainAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  }
  return true;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kDigits[(n >> 18) & 63]);
    out.push_back(kDigits[(n >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kDigits[n & 63] : '=');
  }
  return out;
}

// A header being written: its lines, folded before they pass kLineLimit.
class HeaderLine {
 public:
  HeaderLine(std::string_view name, std::string* out) : out_(out) {
    *out_ += name;
    *out_ += ':';
    line_ = name.size() + 1;
  }
  ~HeaderLine() { out_->push_back('\n'); }

  // ` token`, on a new line when it does not fit on this one.
  void Token(std::string_view token) {
    if (line_ > 0 && line_ + 1 + token.size() > kLineLimit) Fold();
    out_->push_back(' ');
    *out_ += token;
    line_ += 1 + token.size();
  }

  // A UTF-8 text as encoded words (adjacent words read as one text), each as much as the line
  // holds, cut only between characters.
  void EncodedWords(std::string_view text) {
    const size_t overhead = 1 + kWordStart.size() + kWordEnd.size();
    while (!text.empty()) {
      if (line_ + overhead + 8 > kLineLimit) Fold();
      size_t room = std::min(kWordBytesMax, (kLineLimit - line_ - overhead) / 4 * 3);
      size_t take = 0;
      while (take < text.size()) {
        size_t length = DecodeUtf8Char(text.substr(take)).Length;
        if (take + length > room && take > 0) break;
        take += length;
      }
      std::string word = std::string(kWordStart) + Base64(text.substr(0, take)) + std::string(kWordEnd);
      out_->push_back(' ');
      *out_ += word;
      line_ += 1 + word.size();
      text.remove_prefix(take);
    }
  }

 private:
  void Fold() {
    out_->push_back('\n');
    line_ = 0;
  }

  std::string* out_;
  size_t line_;
};

// An unstructured value: plain ASCII folded at its blanks where every word fits on a line and
// nothing in it reads as an encoded word, else encoded words.
void AppendTextHeader(std::string_view name, std::string_view utf8, std::string* out) {
  if (name.size() + 2 + utf8.size() <= kLineLimit && IsPlainAscii(utf8) && !utf8.empty() &&
      utf8.find("=?") == std::string_view::npos && utf8.front() != ' ' && utf8.back() != ' ' &&
      utf8.find("  ") == std::string_view::npos) {
    out->append(name);
    out->append(": ");
    out->append(utf8);
    out->push_back('\n');
    return;
  }
  bool plain = IsPlainAscii(utf8) && utf8.find("=?") == std::string_view::npos &&
               !utf8.starts_with(' ') && !utf8.ends_with(' ') && utf8.find("  ") == std::string_view::npos;
  std::vector<std::string_view> words;
  for (size_t start = 0; plain && start < utf8.size();) {
    size_t end = std::min(utf8.find(' ', start), utf8.size());
    words.push_back(utf8.substr(start, end - start));
    if (words.back().size() + 1 > kLineLimit - 1) plain = false;
    start = end + 1;
  }
  HeaderLine line(name, out);
  if (!plain) {
    line.EncodedWords(utf8);
    return;
  }
  for (std::string_view word : words) line.Token(word);
}

// The letter without its accent for the Latin letters of code page 437 and Latin-1 ("" for none).
std::string_view PlainLetter(char32_t c) {
  static constexpr std::string_view kFrom00C0[] = {
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",  // U+00C0
      "d", "n", "o", "o", "o", "o", "o", "",  "o", "u", "u", "u", "u", "y", "th", "ss", // U+00D0
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",  // U+00E0
      "d", "n", "o", "o", "o", "o", "o", "",  "o", "u", "u", "u", "u", "y", "th", "y",  // U+00F0
  };
  return c >= 0xC0 && c <= 0xFF ? kFrom00C0[c - 0xC0] : "";
}

// The local part of a made-up address: the name in lower case, accents left off, blanks as dots,
// only the characters an address may hold unquoted.
std::string LocalPart(std::string_view name) {
  std::string local;
  for (std::string_view rest = name; !rest.empty();) {
    Utf8Char c = DecodeUtf8Char(rest);
    rest.remove_prefix(c.Length);
    std::string_view letters = c.CodePoint < 0x80 ? std::string_view() : PlainLetter(c.CodePoint);
    char ascii = c.CodePoint < 0x80 ? static_cast<char>(c.CodePoint) : 0;
    if (ascii >= 'A' && ascii <= 'Z') ascii = static_cast<char>(ascii - 'A' + 'a');
    if (ascii == ' ' || ascii == '.') {
      if (!local.empty() && local.back() != '.') local.push_back('.');
    } else if (ascii != 0 && IsAtext(ascii)) {
      local.push_back(ascii);
    } else {
      local += letters;
    }
  }
  if (local.size() > kLocalPartMax) local.resize(kLocalPartMax);
  while (!local.empty() && local.back() == '.') local.pop_back();
  return local.empty() ? "unknown" : local;
}

// The BBS id as a domain label under qwk.invalid: lower case, letters, digits and hyphens, at most
// the 63 characters of a label.
std::string AddressHost(std::string_view bbs_id) {
  std::string label;
  for (char c : bbs_id) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (keep) label.push_back(c);
    else if (!label.empty() && label.back() != '-') label.push_back('-');
  }
  if (label.size() > kLabelMax) label.resize(kLabelMax);
  while (!label.empty() && label.back() == '-') label.pop_back();
  return (label.empty() ? "bbs" : label) + ".qwk.invalid";
}

// `"Display Name" <address>`: a plain name that fits its line quoted, any other as encoded words.
void AppendAddressHeader(std::string_view name, std::string_view display, const std::string& address,
                         std::string* out) {
  std::string angle = "<" + address + ">";
  HeaderLine line(name, out);
  std::string quoted = "\"";
  for (char c : display) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  if (display.empty()) {
  } else if (IsPlainAscii(display) && display.find("=?") == std::string_view::npos &&
             name.size() + 2 + quoted.size() <= kLineLimit) {
    line.Token(quoted);
  } else {
    line.EncodedWords(display);
  }
  line.Token(angle);
}

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsValidDate(const MessageDate& d) {
  return d.Year >= 1 && d.Year <= 9999 && d.Month >= 1 && d.Month <= 12 && d.Day >= 1 &&
         d.Day <= DaysInMonth(d.Year, d.Month) && d.Hour >= 0 && d.Hour < 24 && d.Minute >= 0 &&
         d.Minute < 60 && d.Second >= 0 && d.Second <= 60 &&
         (!d.UtcOffsetMinutes || (*d.UtcOffsetMinutes > -24 * 60 && *d.UtcOffsetMinutes < 24 * 60));
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t year_of_era = year - era * 400;
  int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

const char* DayName(int64_t days) { return kDayNames[((days % 7) + 11) % 7]; }

void AppendDigits(int value, int width, std::string* out) {
  char digits[12];
  int count = 0;
  for (; value > 0 || count < width; value /= 10) digits[count++] = static_cast<char>('0' + value % 10);
  while (count > 0) out->push_back(digits[--count]);
}

// "Mon, 15 Jan 2024 12:30:00 -0500"; "-0000" for a time of unknown zone.
std::string Rfc5322Date(const MessageDate& d) {
  std::string text = DayName(DaysFromCivil(d.Year, d.Month, d.Day));
  text += ", ";
  AppendDigits(d.Day, 2, &text);
  text += std::string(" ") + kMonthNames[d.Month - 1] + " ";
  AppendDigits(d.Year, 4, &text);
  text.push_back(' ');
  AppendDigits(d.Hour, 2, &text);
  text.push_back(':');
  AppendDigits(d.Minute, 2, &text);
  text.push_back(':');
  AppendDigits(d.Second, 2, &text);
  int offset = d.UtcOffsetMinutes.value_or(0);
  text += !d.UtcOffsetMinutes || offset < 0 ? " -" : " +";
  AppendDigits(std::abs(offset) / 60, 2, &text);
  AppendDigits(std::abs(offset) % 60, 2, &text);
  return text;
}

int64_t UtcSecondsOf(const MessageDate& d) {
  if (!IsValidDate(d)) return 0;
  return DaysFromCivil(d.Year, d.Month, d.Day) * 86400 + d.Hour * 3600 + d.Minute * 60 +
         std::min(d.Second, 59) - int64_t{d.UtcOffsetMinutes.value_or(0)} * 60;
}

std::string Asctime(int64_t seconds) {
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  // Civil date of `days` (the inverse of DaysFromCivil).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t day_of_era = z - era * 146097;
  int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t mp = (5 * day_of_year + 2) / 153;
  int day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int64_t year = year_of_era + era * 400 + (month <= 2);
  std::string text = std::string(DayName(days)) + " " + kMonthNames[month - 1] + (day < 10 ? "  " : " ");
  AppendDigits(day, 1, &text);
  text.push_back(' ');
  AppendDigits(static_cast<int>(rest / 3600), 2, &text);
  text.push_back(':');
  AppendDigits(static_cast<int>(rest / 60 % 60), 2, &text);
  text.push_back(':');
  AppendDigits(static_cast<int>(rest % 60), 2, &text);
  text.push_back(' ');
  AppendDigits(static_cast<int>(year), 4, &text);
  return text;
}

bool IsKludgeLine(std::string_view line) {
  if (line.size() < 3 || line[0] != '\x01' || line[1] < 'A' || line[1] > 'Z' || line[2] < 'A' || line[2] > 'Z')
    return false;
  size_t name_end = line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_", 1);
  return name_end == std::string_view::npos || line[name_end] == ':' || line[name_end] == ' ';
}

// Where the run of printable ASCII bytes (0x20-0x7E) that starts at `from` ends; eight bytes at a
// time while they are all printable.
size_t PlainRunEnd(std::string_view line, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  size_t at = from;
  for (; at + 8 <= line.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, line.data() + at, 8);
    uint64_t below_blank = (word - kOnes * 0x20) & ~word & kHighs;
    uint64_t del = ((word ^ (kOnes * 0x7F)) - kOnes) & ~(word ^ (kOnes * 0x7F)) & kHighs;
    if ((word & kHighs) | below_blank | del) break;
  }
  while (at < line.size() && line[at] >= 0x20 && line[at] < 0x7F) ++at;
  return at;
}

// The body's lines as UTF-8 (CleanUtf8's rules for a body), each ended by LF, in one walk of the
// text: without FidoNet kludge lines, Ctrl-A codes (byte 1 and the byte after it) and ANSI escape
// sequences (ESC [ parameters and a final byte, or ESC and one byte), none of which reaches past
// its line's end. Runs of plain ASCII are copied whole.
void AppendBodyLines(std::string_view text, MessageCharset charset, char line_end, std::string* out) {
  const size_t n = text.size();
  auto next_in_line = [&](size_t at) { return at < n && text[at] != line_end; };
  size_t i = 0;
  bool line_start = true;
  while (i < n) {
    if (line_start && text[i] == '\x01') {
      size_t end = std::min(text.find(line_end, i), n);
      if (IsKludgeLine(text.substr(i, end - i))) {
        i = end + 1;
        continue;
      }
    }
    line_start = false;
    size_t run = PlainRunEnd(text, i);
    while (run < n && text[run] == '\t') run = PlainRunEnd(text, run + 1);
    out->append(text.data() + i, run - i);
    i = run;
    if (i == n) break;
    auto byte = static_cast<unsigned char>(text[i]);
    if (text[i] == line_end) {
      out->push_back('\n');
      ++i;
      line_start = true;
    } else if (byte == 0x01) {
      i += next_in_line(i + 1) ? 2 : 1;
    } else if (byte == 0x1B) {
      if (next_in_line(i + 1) && text[i + 1] == '[') {
        i += 2;
        while (next_in_line(i) && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
        if (next_in_line(i)) ++i;  // the final byte
      } else {
        i += next_in_line(i + 1) ? 2 : 1;
      }
    } else if (byte < 0x80) {
      ++i;  // another control byte
    } else if (charset == MessageCharset::kCp437) {
      size_t high = i;
      while (next_in_line(high) && static_cast<unsigned char>(text[high]) >= 0x80) ++high;
      *out += Cp437ToUtf8(text.substr(i, high - i));
      i = high;
    } else {
      Utf8Char c = DecodeUtf8Char(text.substr(i));
      if (!c.Valid || !c.Complete) {
        *out += kReplacement;
      } else if (c.CodePoint >= 0xA0) {
        out->append(text.data() + i, c.Length);
      }
      i += c.Length;
    }
  }
  if (!line_start) out->push_back('\n');  // the last line, which has no line end
}

void AppendBody(const MessageRecord& record, std::string* out) {
  const char line_end = record.Charset == MessageCharset::kUtf8 ? '\n' : static_cast<char>(0xE3);
  std::string_view text(record.Text);
  // Block padding: the blanks (and NULs) that fill the last block after the last line end.
  if (!text.ends_with(line_end)) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
    size_t last_line = text.rfind(line_end, end == 0 ? 0 : end - 1);
    text = text.substr(0, last_line == std::string_view::npos || last_line < end ? end : last_line + 1);
  }
  for (size_t skipped = 0; skipped < record.HeaderLines && !text.empty(); ++skipped) {
    size_t at = text.find(line_end);
    text.remove_prefix(at == std::string_view::npos ? text.size() : at + 1);
  }
  AppendBodyLines(text, record.Charset, line_end, out);
}

std::string HeaderValue(std::string_view text, MessageCharset charset) {
  std::string clean = CleanUtf8(text, charset, true);
  size_t start = clean.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  return clean.substr(start, clean.find_last_not_of(' ') - start + 1);
}

// An address from @REPLYTO as addr-spec, angle brackets removed; "" when it is none.
std::string ReplyAddress(std::string_view reply_to) {
  std::string address(reply_to);
  while (!address.empty() && address.front() == ' ') address.erase(0, 1);
  while (!address.empty() && address.back() == ' ') address.pop_back();
  if (address.size() > 2 && address.front() == '<' && address.back() == '>')
    address = address.substr(1, address.size() - 2);
  size_t at = address.rfind('@');
  if (at == std::string::npos || !IsDotAtom(address.substr(0, at)) || !IsDotAtom(address.substr(at + 1)))
    return "";
  return address;
}

void AppendIdsHeader(std::string_view name, const std::vector<std::string>& ids, std::string* out) {
  HeaderLine line(name, out);
  for (const std::string& id : ids) line.Token(MailMessageId(id));
}

}  // namespace

bool IsMailMessage(const MessageRecord& record) { return !record.IsVote; }

std::string MailMessageId(std::string_view packet_id) {
  std::string id(packet_id);
  if (id.size() > 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
  size_t at = id.rfind('@');
  if (at != std::string::npos && id.size() <= kMessageIdMax && IsDotAtom(id.substr(0, at)) &&
      IsDotAtom(id.substr(at + 1)))
    return "<" + id + ">";
  std::string left;
  for (char c : id) {
    if (left.size() + 3 > kMessageIdMax) break;
    if (IsAtext(c) && c != '=') {
      left.push_back(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "=%02X", static_cast<unsigned char>(c));
      left += hex;
    }
  }
  return "<" + (left.empty() ? std::string("=") : left) + "@qwk.invalid>";
}

MailMessage ComposeMailMessage(const MessageRecord& record, const MailContext& context) {
  MailMessage mail;
  ComposeMailMessage(record, context, &mail);
  return mail;
}

void ComposeMailMessage(const MessageRecord& record, const MailContext& context, MailMessage* composed) {
  MailMessage& mail = *composed;
  mail.Text.clear();
  const MessageCharset charset = record.Charset;
  const std::string host = AddressHost(context.BbsId);
  std::string from = HeaderValue(record.From, charset), to = HeaderValue(record.To, charset);
  mail.Sender = LocalPart(from) + "@" + host;
  mail.UtcSeconds = UtcSecondsOf(record.Date);
  mail.UtcDate = Asctime(mail.UtcSeconds);
  std::string& out = mail.Text;
  AppendAddressHeader("From", from, mail.Sender, &out);
  AppendAddressHeader("To", to, LocalPart(to) + "@" + host, &out);
  std::string reply_to = ReplyAddress(HeaderValue(record.ReplyTo, charset));
  if (!reply_to.empty()) AppendAddressHeader("Reply-To", "", reply_to, &out);
  AppendTextHeader("Subject", HeaderValue(record.Subject, charset), &out);
  if (IsValidDate(record.Date)) out += "Date: " + Rfc5322Date(record.Date) + "\n";
  std::string message_id = HeaderValue(record.MessageId, charset);
  mail.MessageId = message_id.empty() ? "<" + context.Identity + "@" + host + ">" : MailMessageId(message_id);
  out += "Message-ID: " + mail.MessageId + "\n";
  std::string in_reply_to = HeaderValue(record.InReplyTo, charset);
  if (in_reply_to.empty()) in_reply_to = context.InReplyTo;
  std::vector<std::string> references;
  for (const std::string& reference : record.References) {
    std::string value = HeaderValue(reference, charset);
    if (!value.empty()) references.push_back(value);
  }
  if (references.empty() && !in_reply_to.empty()) references.push_back(in_reply_to);
  if (!in_reply_to.empty()) AppendIdsHeader("In-Reply-To", {in_reply_to}, &out);
  if (!references.empty()) AppendIdsHeader("References", references, &out);
  std::string conference = std::to_string(context.ConferenceNumber);
  std::string conference_name = HeaderValue(context.ConferenceName, MessageCharset::kCp437);
  if (!conference_name.empty()) conference += " " + conference_name;
  AppendTextHeader("X-QWK-Conference", conference, &out);
  std::string number = HeaderValue(record.Number, MessageCharset::kCp437);
  if (!number.empty()) AppendTextHeader("X-QWK-Number", number, &out);
  std::string refer = HeaderValue(record.ReferNumber, MessageCharset::kCp437);
  if (!refer.empty() && refer != "0") AppendTextHeader("X-QWK-Reply-To-Number", refer, &out);
  AppendTextHeader("X-QWK-Packet", HeaderValue(context.BbsId, MessageCharset::kCp437), &out);
  out += "MIME-Version: 1.0\n"
         "Content-Type: text/plain; charset=utf-8\n"
         "Content-Transfer-Encoding: 8bit\n"
         "\n";
  AppendBody(record, &out);
}
