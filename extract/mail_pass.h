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
class OutputRun;

struct MailPassCounts {
  uint64_t Messages = 0;      // written
  uint64_t Votes = 0;         // left out
  uint64_t AlreadyThere = 0;  // the output had them already: the ledger or the Maildir says so
};

// Runs the extraction, handing it the sink it is given; returns what the extraction returns.
using RunExtraction = std::function<uint64_t(const MessageSink&)>;

// Appends the messages that `output` admits (all with `again`) to it, on which Begin was called;
// the caller commits.
MailPassCounts WriteMbox(AppendingFile* output, const MailContext& context, const RunExtraction& extract,
                         bool again = false);
// Writes the messages that the ledger of `run` admits for the Maildir `name` (ending in "/") of
// its output directory into it, and commits them, in the Maildir and then in the ledger.
MailPassCounts WriteMaildir(OutputRun* run, const std::string& name, const MailContext& context,
                            const RunExtraction& extract, bool again = false);
