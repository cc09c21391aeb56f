// writers/maildir_writer.h: mail messages as files of a Maildir (DIR/tmp, DIR/new, DIR/cur).
// A pass holds the Maildir's lock, writes each message to tmp/ and fsyncs it; Commit renames them
// all into new/ and makes that durable. A pass that is not committed leaves nothing in new/, and
// what a killed one left in tmp/ the next pass removes. A message's file name is made from its
// identity (the Maildir convention's time.unique.host, the time being the message's), so a pass
// that was killed while it renamed is completed, not repeated, by the next: a name that stands in
// new/ or cur/ already is not written again.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"
#include "writers/mail_message.h"

class MaildirPass {
 public:
  // Creates DIR and its three folders where missing, waits for the lock and empties tmp/. With
  // `fresh_names` every name also holds this pass's own part (the time in microseconds and the
  // process id), so that the messages are written as copies beside those already there.
  explicit MaildirPass(const std::string& dir, bool fresh_names = false);
  ~MaildirPass();  // without Commit: the pass's files in tmp/ are removed
  MaildirPass(const MaildirPass&) = delete;
  MaildirPass& operator=(const MaildirPass&) = delete;

  // Writes the message unless its file stands in the Maildir already (false). `identity` names
  // it; a second message of the same identity in one pass gets a name of its own.
  bool Add(const MailMessage& message, const std::string& identity);
  void Commit();

 private:
  std::string dir_;
  std::string host_;
  std::string fresh_;  // "" or "_M<microseconds>P<pid>"
  UniqueFd lock_;
  std::set<std::string> present_;          // the names in new/ and cur/ (without ":2,..." flags)
  std::map<std::string, int> occurrences_;  // of each identity in this pass
  std::vector<std::string> written_;       // in tmp/, to rename
  bool committed_ = false;
};

// The part of a file name that the Maildir convention gives to the host: '/' and ':' as \057
// and \072.
std::string MaildirHost(std::string_view host_name);
