#include "extract/mail_pass.h"

#include <charconv>
#include <unordered_map>

#include "platform/file_io.h"
#include "writers/maildir_writer.h"
#include "writers/mbox_writer.h"
#include "writers/text_writer.h"

namespace {

constexpr size_t kOutputPiece = 1024 * 1024;
// The message ids by number that a pass keeps for the replies that follow: about 10 MB at most.
constexpr size_t kNumbersKept = 100000;

// Turns records into mail messages: the identity from the classic text, and a reply that names
// no message id answers the message of its reply-to number when this pass had it (among its last
// kNumbersKept numbers or more).
class MailComposer {
 public:
  explicit MailComposer(const MailContext& context) : context_(context) {}

  const MailMessage& Compose(const MessageRecord& record) {
    classic_.clear();
    AppendTextMessage(record, &classic_);
    identity_ = TextMessageIdentity(record, classic_);
    context_.Identity = IdentityHex(identity_);
    context_.InReplyTo.clear();
    uint32_t refer = 0;
    if (record.InReplyTo.empty() && NumberOf(record.ReferNumber, &refer) && refer != 0) {
      auto found = ids_by_number_.find(refer);
      if (found != ids_by_number_.end()) context_.InReplyTo = found->second;
    }
    ComposeMailMessage(record, context_, &mail_);
    uint32_t number = 0;
    if (ids_by_number_.size() >= kNumbersKept) ids_by_number_.clear();  // memory stays bounded
    if (NumberOf(record.Number, &number)) ids_by_number_.insert_or_assign(number, mail_.MessageId);
    return mail_;
  }

  const std::string& Identity() const { return context_.Identity; }
  const MessageIdentity& IdentityBytes() const { return identity_; }

 private:
  static bool NumberOf(const std::string& text, uint32_t* number) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
    return error == std::errc() && end == text.data() + text.size();
  }

  MailContext context_;
  MessageIdentity identity_ = {};
  MailMessage mail_;  // reused, and so are the buffers of its texts
  std::string classic_;
  std::unordered_map<uint32_t, std::string> ids_by_number_;
};

}  // namespace

MailPassCounts WriteMbox(AppendingFile* output, const MailContext& context, const RunExtraction& extract,
                         bool again) {
  MailPassCounts counts;
  MailComposer composer(context);
  std::string bytes;
  extract([&](const MessageRecord& record) {
    if (!IsMailMessage(record)) {
      ++counts.Votes;
      return;
    }
    const MailMessage& mail = composer.Compose(record);
    if (!output->Admit(composer.IdentityBytes(), again)) {
      ++counts.AlreadyThere;
      return;
    }
    AppendMboxEntry(mail, &bytes);
    ++counts.Messages;
    if (bytes.size() < kOutputPiece) return;
    output->Write(bytes);
    bytes.clear();
  });
  output->Write(bytes);
  return counts;
}

MailPassCounts WriteMaildir(OutputRun* run, const std::string& name, const MailContext& context,
                            const RunExtraction& extract, bool again) {
  MailPassCounts counts;
  MailComposer composer(context);
  MaildirPass maildir(run->OutputDir() + name, again);
  Ledger& ledger = run->ledger();
  LedgerPass pass = run->BeginDirectoryPass(name);
  try {
    extract([&](const MessageRecord& record) {
      if (!IsMailMessage(record)) {
        ++counts.Votes;
        return;
      }
      const MailMessage& mail = composer.Compose(record);
      bool admitted = ledger.Admit(pass, composer.IdentityBytes()) || again;
      ++(admitted && maildir.Add(mail, composer.Identity()) ? counts.Messages : counts.AlreadyThere);
    });
    maildir.Commit();
    ledger.CommitPass(pass);
  } catch (...) {
    try {
      ledger.DropPass(pass.Id);
    } catch (...) {
      // Left open: the next pass on the Maildir drops it.
    }
    throw;
  }
  return counts;
}
