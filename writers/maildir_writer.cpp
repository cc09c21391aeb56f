/*
 * Delivers messages in two steps, so that a reader of new/ meets complete files only: Add writes
 * each one to tmp/ and notes its name, and Commit renames the noted files. The constructor must
 * hold the lock before it clears tmp/ and collects the names that Add compares with.
 */
#include "writers/maildir_writer.h"

#include <algorithm>

#include "platform/dir_files.h"

MaildirPass::MaildirPass(const std::string& dir, bool fresh_names)
    : dir_(dir), host_(MaildirHost(HostName())), fresh_(fresh_names ? "_" + UniqueDeliveryPart() : "") {
  MakeDirectory(dir_);
  lock_ = WaitForDirectoryLock(dir_);
  for (const char* folder : {"/tmp", "/new", "/cur"}) MakeDirectory(dir_ + folder);
  // Under the lock every file in tmp/ is one that a pass killed before its commit left.
  for (const std::string& name : RegularFileNames(dir_ + "/tmp")) RemoveFileIfThere(dir_ + "/tmp/" + name);
  for (const std::string& name : RegularFileNames(dir_ + "/new")) present_.insert(name);
  // Mail readers append flags such as ":2,S" in cur/. MaildirHost leaves no colon in the host, so
  // the first one starts the flags.
  for (const std::string& name : RegularFileNames(dir_ + "/cur")) present_.insert(name.substr(0, name.find(':')));
}

MaildirPass::~MaildirPass() {
  if (committed_) return;
  for (const std::string& name : written_) {
    try {
      RemoveFileIfThere(dir_ + "/tmp/" + name);
    } catch (...) {
      // The next pass removes what is left in tmp/.
    }
  }
}

bool MaildirPass::Add(const MailMessage& message, const std::string& identity) {
  // Counted even when the file exists, so a repeated pass gives the second "aa" the same name
  // again, as in "1700000000.Qaa_2.host".
  int occurrence = ++occurrences_[identity];
  std::string name = std::to_string(std::max<int64_t>(message.UtcSeconds, 0)) + ".Q" + identity;
  if (occurrence > 1) name += "_" + std::to_string(occurrence);
  name += fresh_ + "." + host_;
  if (present_.contains(name)) return false;
  WriteNewFileDurably(dir_ + "/tmp/" + name, message.Text);
  written_.push_back(name);
  return true;
}

void MaildirPass::Commit() {
  SyncDirectoryOf(dir_ + "/tmp");
  for (const std::string& name : written_) RenameFile(dir_ + "/tmp/" + name, dir_ + "/new/" + name);
  SyncDirectoryOf(dir_ + "/new");
  // Set last: if a rename throws, the destructor still clears tmp/, and files already in new/ stay
  // for the next pass to skip.
  committed_ = true;
}

std::string MaildirHost(std::string_view host_name) {
  std::string host;
  for (char c : host_name) {
    if (c == '/') host += "\\057";
    else if (c == ':') host += "\\072";
    else host.push_back(c);
  }
  return host;
}
