#include "extract/mail_pass.h"

#include <charconv>
#include <unordered_map>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/file_io.h"
#include "writers/maildir_writer.h"
#include "writers/mbox_writer.h"
#include "writers/text_writer.h"

namespace {

constexpr size_t kOutputPiece = 1024 * 1024;

// Turns records into mail messages: the identity from the classic text, and a reply that names
// no message id answers the message of its reply-to number when this pass had it.
class MailComposer {
 public:
  explicit MailComposer(const MailContext& context) : context_(context) {}

  const MailMessage& Compose(const MessageRecord& record) {
    classic_.clear();
    AppendTextMessage(record, &classic_);
    context_.Identity = MessageIdentityHex(record, classic_);
    context_.InReplyTo.clear();
    uint32_t refer = 0;
    if (record.InReplyTo.empty() && NumberOf(record.ReferNumber, &refer) && refer != 0) {
      auto found = ids_by_number_.find(refer);
      if (found != ids_by_number_.end()) context_.InReplyTo = found->second;
    }
    ComposeMailMessage(record, context_, &mail_);
    uint32_t number = 0;
    if (NumberOf(record.Number, &number)) ids_by_number_.insert_or_assign(number, mail_.MessageId);
    return mail_;
  }

  const std::string& Identity() const { return context_.Identity; }

 private:
  static bool NumberOf(const std::string& text, uint32_t* number) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
    return error == std::errc() && end == text.data() + text.size();
  }

  MailContext context_;
  MailMessage mail_;  // reused, and so are the buffers of its texts
  std::string classic_;
  std::unordered_map<uint32_t, std::string> ids_by_number_;
};

}  // namespace

std::string MessageIdentityHex(const MessageRecord& record, const std::string& classic_text) {
  XXH128_hash_t hash = record.MessageId.empty()
                           ? XXH3_128bits(classic_text.data(), classic_text.size())
                           : XXH3_128bits_withSeed(record.MessageId.data(), record.MessageId.size(), 1);
  std::string hex(32, '0');
  for (int i = 0; i < 16; ++i) {
    hex[static_cast<size_t>(15 - i)] = "0123456789abcdef"[(hash.high64 >> (4 * i)) & 15];
    hex[static_cast<size_t>(31 - i)] = "0123456789abcdef"[(hash.low64 >> (4 * i)) & 15];
  }
  return hex;
}

MailPassCounts WriteMbox(AppendingFile* output, const MailContext& context, const RunExtraction& extract) {
  MailPassCounts counts;
  MailComposer composer(context);
  std::string bytes;
  extract([&](const MessageRecord& record) {
    if (!IsMailMessage(record)) {
      ++counts.Votes;
      return;
    }
    AppendMboxEntry(composer.Compose(record), &bytes);
    ++counts.Messages;
    if (bytes.size() < kOutputPiece) return;
    output->Write(bytes);
    bytes.clear();
  });
  output->Write(bytes);
  return counts;
}

MailPassCounts WriteMaildir(const std::string& dir, const MailContext& context, const RunExtraction& extract) {
  MailPassCounts counts;
  MailComposer composer(context);
  MaildirPass maildir(dir);
  extract([&](const MessageRecord& record) {
    if (!IsMailMessage(record)) {
      ++counts.Votes;
      return;
    }
    const MailMessage& mail = composer.Compose(record);
    ++(maildir.Add(mail, composer.Identity()) ? counts.Messages : counts.AlreadyThere);
  });
  maildir.Commit();
  return counts;
}
