// Fuzzes the mail message and its mbox entry on arbitrary records: the input is a flags byte (the
// charset, the count of header lines, whether the record is a vote, a UTC offset or none) and the
// record's texts, each ended by byte 0x1F: To, From, Subject, Message-ID, In-Reply-To, Reply-To, a
// reference, the BBS id, the conference name, then the message text. The message must be valid
// UTF-8 without control bytes but LF and (in the body) the tab, its header lines at most 998
// characters, folded ones starting with a blank, and its entry may hold no other "From " line
// than its first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "writers/mail_message.h"
#include "writers/mbox_writer.h"

namespace {
void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckUtf8(std::string_view text, bool tabs) {
  while (!text.empty()) {
    Utf8Char c = DecodeUtf8Char(text);
    Check(c.Valid && c.Complete);
    Check(c.CodePoint >= 0x20 || c.CodePoint == '\n' || (tabs && c.CodePoint == '\t'));
    Check(c.CodePoint != 0x7F && !(c.CodePoint >= 0x80 && c.CodePoint < 0xA0));
    text.remove_prefix(c.Length);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> fields;
  for (int i = 0; i < 9; ++i) {
    size_t end = rest.find('\x1f');
    fields.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  MessageRecord record;
  record.Charset = flags & 1 ? MessageCharset::kUtf8 : MessageCharset::kCp437;
  record.HeaderLines = (flags >> 1) & 3;
  record.IsVote = flags & 8;
  record.To = fields[0];
  record.From = fields[1];
  record.Subject = fields[2];
  record.MessageId = fields[3];
  record.InReplyTo = fields[4];
  record.ReplyTo = fields[5];
  if (!fields[6].empty()) record.References = {fields[6], fields[6]};
  record.Number = "7";
  record.ReferNumber = "3";
  record.Date = {2024, 2, 29, 23, 59, 59, std::nullopt};
  if (flags & 16) record.Date.UtcOffsetMinutes = (flags & 32 ? -1 : 1) * (flags >> 6) * 330;
  record.Text = std::string(rest);
  MailContext context{fields[7], 1, fields[8], "00112233445566778899aabbccddeeff", ""};
  if (!IsMailMessage(record)) return 0;
  MailMessage mail = ComposeMailMessage(record, context);
  size_t end_of_headers = mail.Text.find("\n\n");
  Check(end_of_headers != std::string::npos);
  std::string_view headers(mail.Text.data(), end_of_headers + 1);
  CheckUtf8(headers, false);
  CheckUtf8(std::string_view(mail.Text).substr(end_of_headers + 2), true);
  for (size_t start = 0; start < headers.size();) {
    size_t line_end = headers.find('\n', start);
    std::string_view line = headers.substr(start, line_end - start);
    Check(line.size() <= 998 && !line.empty());
    Check(line[0] == ' ' || line.find(':') != std::string_view::npos);
    start = line_end + 1;
  }
  std::string entry;
  AppendMboxEntry(mail, &entry);
  Check(entry.starts_with("From ") && entry.ends_with("\n\n"));
  Check(entry.find("\nFrom ") == std::string::npos);
  return 0;
}
