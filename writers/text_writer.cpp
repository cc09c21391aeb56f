/*
 * Writes a record as header, text and end, with the charset deciding how the text is split into
 * lines. The result also serves as the identity of a message without a Message-ID.
 */
#include "writers/text_writer.h"

#include "writers/message_output.h"

void AppendTextMessage(const MessageRecord& record, std::string* out) {
  AppendMessageHeader(record.Header.data(), out);
  if (record.Charset == MessageCharset::kUtf8) {
    std::vector<std::string_view> lines = MessageLines(record);
    // The piece after the last LF (the block padding) has no line end of its own.
    bool ends_with_line_end = record.Text.ends_with('\n');
    for (size_t i = 0; i < lines.size(); ++i) {
      out->append(lines[i]);
      // With two lines and no final LF only the first gets a CR LF; with a final LF both do.
      if (i + 1 < lines.size() || ends_with_line_end) out->append("\r\n");
    }
  } else {
    AppendMessageText(record.Text.data(), record.Text.size(), out);
  }
  AppendMessageEnd(out);
}

MessageIdentity TextMessageIdentity(const MessageRecord& record, std::string_view classic_text) {
  return record.MessageId.empty() ? IdentityOfText(classic_text) : IdentityOfMessageId(record.MessageId);
}
