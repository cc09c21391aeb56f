/*
 * Cuts a record's text into views that point into record.Text, so the lines hold only while that
 * string lives unchanged.
 */
#include "packet/message_record.h"

std::vector<std::string_view> MessageLines(const MessageRecord& record) {
  const bool utf8 = record.Charset == MessageCharset::kUtf8;
  const char line_end = utf8 ? '\n' : static_cast<char>(0xE3);
  std::vector<std::string_view> lines;
  std::string_view rest(record.Text);
  while (!rest.empty()) {
    size_t end = rest.find(line_end);
    std::string_view line = rest.substr(0, end);
    if (utf8 && end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    // Skips the line end too; if it was the last byte, no empty line follows.
    rest.remove_prefix(end + 1);
  }
  return lines;
}
