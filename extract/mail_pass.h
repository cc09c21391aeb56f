// extract/mail_pass.h: the output side of a pass in a mail format. Each message record the
// extraction hands on becomes a mail message (writers/mail_message.h), appended to an mbox file
// as an mboxrd entry (under the same append, lock and journal as the classic text) or written
// into a Maildir; records with no text (votes) are left out and counted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "extract/extract_conference.h"
#include "writers/mail_message.h"

class AppendingFile;

struct MailPassCounts {
  uint64_t Messages = 0;      // written
  uint64_t Votes = 0;         // left out
  uint64_t AlreadyThere = 0;  // a Maildir held them already (left by a pass killed while it renamed)
};

// Runs the extraction, handing it the sink it is given; returns what the extraction returns.
using RunExtraction = std::function<uint64_t(const MessageSink&)>;

// Appends the messages to `output`, on which Begin was called; the caller commits.
MailPassCounts WriteMbox(AppendingFile* output, const MailContext& context, const RunExtraction& extract);
// Writes the messages into the Maildir `dir` and commits them.
MailPassCounts WriteMaildir(const std::string& dir, const MailContext& context, const RunExtraction& extract);

// The message's identity in hex: of its Message-ID when it has one, else of its classic text.
std::string MessageIdentityHex(const MessageRecord& record, const std::string& classic_text);
