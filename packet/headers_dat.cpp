/*
 * Finds the sections of an INI file in one pass and parses a section only when it is asked for.
 * The constructor streams the file and maps each accepted header offset to the file position just
 * after its name line. SectionAt looks that position up, reads pieces until the next section line
 * or a limit, and hands the text to ParseHeadersSection. The stored positions and size date from
 * construction, so the file must not change while the object is in use.
 */
#include "packet/headers_dat.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "packet/message_date.h"
#include "packet/message_header.h"
#include "packet/text_header_lines.h"
#include "platform/file_io.h"
#include "toolkit/text.h"

namespace {
constexpr size_t kReadPiece = 64 * 1024;
constexpr size_t kSectionPiece = 4 * 1024;
constexpr size_t kLineStartBytes = 64;  // enough for any section name worth reading

// The carriage return counts as a blank, so lines ending in CR LF read the same as lines ending in
// LF.
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trimmed(std::string_view text) { return TrimmedView(text, kBlanks); }

// The header offset that a line naming a section names ("[80]" is 128); none for other lines.
std::optional<uint64_t> SectionName(std::string_view line) {
  line = Trimmed(line);
  if (line.size() < 3 || line.front() != '[') return {};
  size_t close = line.find(']');
  if (close == std::string_view::npos) return {};
  std::string_view name = Trimmed(line.substr(1, close - 1));
  // Fifteen hex digits are 60 bits, so the sum below cannot overflow; "1C0" runs through 1 and 28
  // to 448.
  if (name.empty() || name.size() > 15) return {};
  uint64_t value = 0;
  for (char c : name) {
    int digit = HexDigit(c);
    if (digit < 0) return {};
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

// An opening bracket is enough, so a line such as "[zz]", which SectionName rejects, still ends
// the section before it.
bool StartsSection(std::string_view line) {
  std::string_view trimmed = Trimmed(line);
  return !trimmed.empty() && trimmed.front() == '[';
}


bool IsNumber(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

HeadersSection ParseHeadersSection(std::string_view lines) {
  HeadersSection section;
  std::string x_ftn_msgid, x_ftn_reply, x_ftn_area, conference, from;
  while (!lines.empty()) {
    size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    if (StartsSection(line)) break;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key = UpperText(Trimmed(line.substr(0, equals)));
    std::string_view value = Trimmed(line.substr(equals + 1));
    value = value.substr(0, std::min(value.size(), kMaxValueBytes));
    if (key == "UTF8") {
      std::string flag = UpperText(value);
      section.Utf8 = flag == "TRUE" || flag == "YES" || flag == "1";
    } else if (key == "TO") {
      section.To = value;
    } else if (key == "SENDER") {
      section.From = value;
    } else if (key == "FROM") {
      // Kept aside because Sender wins whichever of the two lines comes first.
      from = value;
    } else if (key == "SUBJECT") {
      section.Subject = value;
    } else if (key == "MESSAGE-ID") {
      section.MessageId = WithoutAngleBrackets(value);
    } else if (key == "X-FTN-MSGID") {
      x_ftn_msgid = WithoutAngleBrackets(value);
    } else if (key == "IN-REPLY-TO") {
      section.InReplyTo = WithoutAngleBrackets(value);
    } else if (key == "X-FTN-REPLY") {
      x_ftn_reply = WithoutAngleBrackets(value);
    } else if (key == "REPLY-TO") {
      section.ReplyTo = value;
    } else if (key == "CONFERENCE") {
      conference = value;
    } else if (key == "X-FTN-AREA") {
      x_ftn_area = value;
    } else if (key == "WHENWRITTEN") {
      section.WhenWritten = WhenWrittenDate(value);
    }
  }
  if (section.From.empty()) section.From = from;
  if (section.MessageId.empty()) section.MessageId = x_ftn_msgid;
  if (section.InReplyTo.empty()) section.InReplyTo = x_ftn_reply;
  section.Conference = !conference.empty() && !IsNumber(conference) ? conference : x_ftn_area;
  return section;
}

HeadersDat::HeadersDat(const std::string& path, uint64_t messages_size) {
  // file_ stays null and sections_ empty, so SectionAt returns before it would use the file.
  if (path.empty()) return;
  file_ = std::make_unique<InputFile>(path);
  size_ = file_->Size();
  std::string piece(kReadPiece, '\0');
  std::string line_start;  // the first bytes of the line being read
  bool at_line_start = true;
  auto line_ended = [&](uint64_t next_line) {
    auto offset = SectionName(line_start);
    // try_emplace leaves an existing entry alone, which makes the first of two equal names count.
    if (offset && *offset % kMessageBlockSize == 0 && *offset < messages_size) sections_.try_emplace(*offset, next_line);
  };
  uint64_t position = 0;
  for (size_t count; (count = file_->Read(piece.data(), piece.size())) > 0; position += count) {
    for (size_t i = 0; i < count;) {
      if (at_line_start) {
        line_start.clear();
        at_line_start = false;
      }
      const void* found = std::memchr(piece.data() + i, '\n', count - i);
      size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - piece.data()) : count;
      // At most kLineStartBytes are kept over all pieces of a line: with 10 bytes held and 100 at
      // hand, 54 are added.
      size_t keep = std::min(end - i, kLineStartBytes - std::min(kLineStartBytes, line_start.size()));
      line_start.append(piece, i, keep);
      // The line goes on in the next piece; at_line_start stays false, so more bytes are added to
      // line_start instead of replacing it.
      if (!found) break;
      line_ended(position + end + 1);
      at_line_start = true;
      i = end + 1;
    }
  }
  // A last line without a newline ends here, with the end of the file as its next line: a closing
  // "[480]" gives a section without lines.
  if (!at_line_start) line_ended(position);
}

// Defined here because deleting file_ needs the complete InputFile, which the header only
// declares.
HeadersDat::~HeadersDat() = default;

bool HeadersDat::SectionAt(uint64_t header_offset, HeadersSection* section) {
  auto found = sections_.find(header_offset);
  if (found == sections_.end()) return false;
  // Read in pieces up to the next section, as most sections are short.
  uint64_t start = found->second;
  // The inner min keeps the unsigned subtraction from wrapping if start lies past size_.
  uint64_t left = std::min<uint64_t>(size_ - std::min(start, size_), kMaxSectionBytes);
  std::string lines;
  size_t searched = 0;  // where the next line start is looked for
  while (left > 0) {
    size_t piece = static_cast<size_t>(std::min<uint64_t>(left, kSectionPiece));
    size_t at = lines.size();
    lines.resize(at + piece);
    file_->ReadAt(start + at, lines.data() + at, piece);
    left -= piece;
    size_t end = lines.find('\n', searched);
    for (; end != std::string::npos; end = lines.find('\n', end + 1)) {
      size_t next = lines.find_first_not_of(" \t", end + 1);
      if (next != std::string::npos && lines[next] == '[') break;
    }
    if (end != std::string::npos) break;
    // The last newline is looked at again, since the bytes that tell whether a section starts
    // after it may be in the next piece.
    searched = lines.rfind('\n') == std::string::npos ? 0 : lines.rfind('\n');
  }
  *section = ParseHeadersSection(lines);
  return true;
}
