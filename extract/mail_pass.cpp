#include "extract/mail_pass.h"

#include <cstdio>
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

  MailMessage Compose(const MessageRecord& record) {
    classic_.clear();
    AppendTextMessage(record, &classic_);
    context_.Identity = MessageIdentityHex(record, classic_);
    context_.InReplyTo.clear();
    if (record.InReplyTo.empty() && !record.ReferNumber.empty() && record.ReferNumber != "0") {
      auto found = ids_by_number_.find(record.ReferNumber);
      if (found != ids_by_number_.end()) context_.InReplyTo = found->second;
    }
    MailMessage mail = ComposeMailMessage(record, context_);
    if (!record.Number.empty()) ids_by_number_[record.Number] = mail.MessageId;
    return mail;
  }

  const std::string& Identity() const { return context_.Identity; }

 private:
  MailContext context_;
  std::string classic_;
  std::unordered_map<std::string, std::string> ids_by_number_;
};

}  // namespace

std::string MessageIdentityHex(const MessageRecord& record, const std::string& classic_text) {
  XXH128_hash_t hash = record.MessageId.empty()
                           ? XXH3_128bits(classic_text.data(), classic_text.size())
                           : XXH3_128bits_withSeed(record.MessageId.data(), record.MessageId.size(), 1);
  char hex[33];
  std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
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
    MailMessage mail = composer.Compose(record);
    ++(maildir.Add(mail, composer.Identity()) ? counts.Messages : counts.AlreadyThere);
  });
  maildir.Commit();
  return counts;
}
