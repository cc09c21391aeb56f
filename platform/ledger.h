// platform/ledger.h: the ledger of an output directory: which messages each of its output files
// has been given, and the passes that are appending to them. One hidden SQLite file,
// OutputDir/.qwkx-ledger.sqlite (WAL mode, so readers never wait and a commit costs no fsync;
// MakeDurable syncs), shared by every run that writes into the directory, from any BBS directory.
//
// A writer of any format uses it so (the file, Maildir directory or mbox is keyed by its name in
// the output directory; the caller holds that output's lock):
//   LedgerPass pass = ledger.BeginPass(record);            // before the output is touched
//   if (ledger.Admit(pass, identity)) { write it } else { already there }
//   ledger.CommitPass(pass);                               // the pass's one commit point
// and a pass that fails is taken back by the writer and then DropPass(pass.Id). Within one pass a
// message admitted once is admitted again (the index decides); only earlier passes count.
// A pass row outlives a process that is killed: the next writer of the same output, or the
// killed run's work directory (platform/output_run.h), puts it back or keeps it (OpenPasses).
// Every failure throws RunTimeError naming the ledger: 101 for a full disk or an I/O error, 5
// otherwise (a damaged ledger, no access, locked longer than the busy timeout).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

constexpr char kLedgerName[] = ".qwkx-ledger.sqlite";

// A message's identity: 128 bits of XXH3 of its Message-ID, or of the bytes that the classic text
// gives it; the two are hashed apart so that no text can take a Message-ID's place.
using MessageIdentity = std::array<unsigned char, 16>;
MessageIdentity IdentityOfText(std::string_view bytes);
MessageIdentity IdentityOfMessageId(std::string_view message_id);
// The identity as 32 hex digits.
std::string IdentityHex(const MessageIdentity& identity);

enum class PassState { kAppending = 0, kDone = 1 };  // a durable pass keeps no row

// What a pass that has not been made durable leaves, enough to put its output back.
struct PassRecord {
  int64_t Id = 0;
  std::string Run;   // the run's id (RunId)
  std::string Boot;  // the machine's boot id when the pass ran (BootId)
  std::string Name;  // the output's name in the output directory
  PassState State = PassState::kAppending;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Kept = 0;  // the size it is put back to, before the cut bytes
  std::string Cut;    // the bytes the pass cut from the end
  bool Created = false;
};

struct LedgerPass {
  int64_t Id = 0;
  int64_t File = 0;
  bool FileHasMessages = true;  // false: nothing to look up, the file's first messages
};

class Ledger {
 public:
  // Opens the ledger of `output_dir` (ending in "/"), creating it unless `must_exist`; a missing
  // ledger with `must_exist` leaves IsOpen() false.
  Ledger(const std::string& output_dir, bool must_exist = false);
  ~Ledger();
  Ledger(const Ledger&) = delete;
  Ledger& operator=(const Ledger&) = delete;

  bool IsOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

  // The passes on `name` (or of `run`) that are not durable, newest first.
  std::vector<PassRecord> OpenPasses(const std::string& name);
  std::vector<PassRecord> OpenPassesOfRun(const std::string& run);
  // The pass taken back: its row and its messages go. KeepPass: it stands, its messages stay.
  void DropPass(int64_t id);
  void KeepPass(int64_t id);

  // Records `record` (Id and State ignored) as appending, committed before it returns.
  LedgerPass BeginPass(const PassRecord& record);
  // True when no earlier pass gave `identity` to the pass's output; the message is then recorded
  // for this pass (committed with CommitPass, or in sorted batches while the pass is appending).
  bool Admit(const LedgerPass& pass, const MessageIdentity& identity);
  // The pass and its messages stand, in one transaction: after it, no recovery takes it back.
  void CommitPass(const LedgerPass& pass);
  // The done passes of `run` lose their rows, in a transaction synced to disk. The caller has
  // synced their outputs first.
  void MakeDurable(const std::string& run);

  // How many messages the ledger holds for `name` (for tests and the benchmark).
  uint64_t MessageCount(const std::string& name);

 private:
  sqlite3_stmt* Prepare(const char* sql);
  void Exec(const char* sql);
  void Check(int rc);
  void BeginRead();
  void EndRead();
  void BeginWrite();
  void CommitWrite();
  bool Admitted(const LedgerPass& pass, const MessageIdentity& identity);
  void InsertAdmitted(const LedgerPass& pass);
  std::vector<PassRecord> ReadPasses(sqlite3_stmt* statement);

  std::string path_;
  sqlite3* db_ = nullptr;
  bool in_write_ = false;
  bool in_read_ = false;
  std::vector<MessageIdentity> admitted_;  // by this pass, not yet inserted
  std::map<std::string, sqlite3_stmt*> statements_;  // prepared once, by their SQL
  sqlite3_stmt* insert_message_ = nullptr;
  sqlite3_stmt* owner_of_message_ = nullptr;
};

// A new random id for a run (32 hex digits); the machine's boot id ("" when it cannot be read).
std::string NewRunId();
const std::string& BootId();
