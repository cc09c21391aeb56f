/*
 * Appends a message to an mbox string, copying the text in runs between the lines it quotes, and
 * works out the line ends to put before a file's first new entry.
 */
#include "writers/mbox_writer.h"

void AppendMboxEntry(const MailMessage& message, std::string* out) {
  *out += "From " + message.Sender + " " + message.UtcDate + "\n";
  // Copied whole but for the lines that get a ">": those that hold "From " after their ">"s.
  std::string_view text(message.Text);
  size_t copied = 0;
  for (size_t at = text.find("From "); at != std::string_view::npos; at = text.find("From ", at + 1)) {
    size_t start = at;
    while (start > 0 && text[start - 1] == '>') --start;
    // A match inside a line is no separator: in "a>From b" the step back stops after "a", so
    // nothing is quoted.
    if (start > 0 && text[start - 1] != '\n') continue;
    out->append(text.data() + copied, start - copied);
    out->push_back('>');
    copied = start;
  }
  out->append(text.data() + copied, text.size() - copied);
  if (!text.empty() && !text.ends_with('\n')) out->push_back('\n');
  out->push_back('\n');
}

std::string_view MboxSeparatorAfter(std::string_view tail) {
  if (tail.empty() || tail.ends_with("\n\n")) return "";
  return tail.ends_with('\n') ? "\n" : "\n\n";
}
