#include "writers/mbox_writer.h"

namespace {

bool IsFromLine(std::string_view line) {
  size_t start = line.find_first_not_of('>');
  return start != std::string_view::npos && line.substr(start).starts_with("From ");
}

}  // namespace

void AppendMboxEntry(const MailMessage& message, std::string* out) {
  *out += "From " + message.Sender + " " + message.UtcDate + "\n";
  std::string_view rest(message.Text);
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (IsFromLine(line)) out->push_back('>');
    *out += line;
    out->push_back('\n');
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  out->push_back('\n');
}

std::string_view MboxSeparatorAfter(std::string_view tail) {
  if (tail.empty() || tail.ends_with("\n\n")) return "";
  return tail.ends_with('\n') ? "\n" : "\n\n";
}
