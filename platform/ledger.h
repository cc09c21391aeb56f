// platform/ledger.h: the ledger of an output directory: which messages each of its output files
// has been given, and the passes that are appending to them. One hidden SQLite file,
// OutputDir/.qwkx-ledger.sqlite (WAL mode, so readers never wait and most commits cost no
// fsync; the log kept short, as every run reads all of it when it opens the ledger), shared by
// every run that writes into the directory, from any BBS directory. What puts a pass back
// reaches the disk before the pass's first byte: BeginPass and PlanPasses sync their commit,
// TakePlannedPass needs none (its row is on the disk already). A done pass's row says where its
// text ends and the text's hash: once its text and the row are on the disk (StartSync), the pass
// stands even if the machine goes down before MakeDurable's commit reaches the disk.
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
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "platform/background_task.h"
#include "platform/unique_fd.h"

struct sqlite3;
struct sqlite3_stmt;

constexpr char kLedgerName[] = ".qwkx-ledger.sqlite";

// Starts SQLite, which the first ledger of the process otherwise starts as it opens: done on a side
// thread while a run sets up, it takes that much off the ledger's opening.
void StartLedgerLibrary();

// A message's identity: 128 bits of XXH3 of its Message-ID, or of the bytes that the classic text
// gives it; the two are hashed apart so that no text can take a Message-ID's place.
using MessageIdentity = std::array<unsigned char, 16>;
MessageIdentity IdentityOfText(std::string_view bytes);
MessageIdentity IdentityOfMessageId(std::string_view message_id);
// The identity as 32 hex digits.
std::string IdentityHex(const MessageIdentity& identity);

// A durable pass keeps no row. A planned one is a row recorded ahead, for several passes in one
// synced commit, with the file as it was then: it is not yet appending, and until its pass takes
// it (under the file's lock) another run's pass on the file removes it instead.
enum class PassState { kAppending = 0, kDone = 1, kPlanned = 2 };

// What a pass that has not been made durable leaves, enough to put its output back.
struct PassRecord {
  int64_t Id = 0;
  std::string Run;   // the run's id (RunId)
  std::string Boot;  // the machine's boot id when the pass ran (BootId)
  std::string Name;  // the output's name in the output directory
  PassState State = PassState::kAppending;
  uint64_t Device = 0;
  uint64_t Inode = 0;  // 0 in a planned row of a file that did not exist yet (Created)
  uint64_t Kept = 0;  // the size it is put back to, before the cut bytes
  std::string Cut;    // the bytes the pass cut from the end
  bool Created = false;
  std::string WorkDir;  // the run's work directory, "device:inode" (WorkDirId)
  // A done pass's text: the file's size after it, and the XXH3-128 of its bytes from Kept on
  // (empty when the row does not say, as in rows of earlier versions).
  uint64_t TextEnd = 0;
  std::string TextHash;
};

struct LedgerPass {
  int64_t Id = 0;
  int64_t File = 0;
  // As its row says: a planned row may keep less of the file than the pass, and then cuts the
  // bytes from there to the pass's own start too.
  uint64_t Kept = 0;
  std::string Cut;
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

  // The passes on `name` (or of `run`, or of the runs of a work directory) that are not durable,
  // newest first.
  std::vector<PassRecord> OpenPasses(const std::string& name);
  std::vector<PassRecord> OpenPassesOfRun(const std::string& run);
  std::vector<PassRecord> OpenPassesOfWorkDir(const std::string& work_dir);
  // The pass taken back: its row and its messages go. KeepPass: it stands, its messages stay.
  void DropPass(int64_t id);
  void KeepPass(int64_t id);

  // Records `record` (Id and State ignored) as appending, in a commit synced to disk unless
  // `synced` is false (a pass with nothing to put back); the planned rows on its file go. The sync
  // may still be on its way when it returns: AwaitSync before the output is touched.
  LedgerPass BeginPass(const PassRecord& record, bool synced = true);
  // Waits for the sync on its way (BeginPass's or StartSync's); its failure throws as the sync's
  // would. Every later write of the ledger waits for it too. Meanwhile it prepares the statements
  // that end a pass and a run (PrepareForPasses leaves them).
  void AwaitSync();
  // Records a planned row for each name that `look` gives a record for (nullopt: none), in one
  // transaction synced to disk; a name with an appending pass of any run is left out (its pass
  // records its own row). `look` runs inside the transaction, so that no pass on the name can
  // begin meanwhile. Returns the planned rows by name, with their ids.
  std::map<std::string, PassRecord> PlanPasses(
      const std::vector<std::string>& names,
      const std::function<std::optional<PassRecord>(const std::string& name)>& look);
  // The planned row `planned` becomes the appending pass (its device and inode those of `now`,
  // for a file the pass created), and the other planned rows on its file go; committed without a
  // sync. False when the row is no longer there (another run's pass removed it).
  bool TakePlannedPass(const PassRecord& planned, const PassRecord& now, LedgerPass* pass);
  // True when no earlier pass gave `identity` to the pass's output; the message is then recorded
  // for this pass, committed with CommitPass.
  bool Admit(const LedgerPass& pass, const MessageIdentity& identity);
  // The pass and its messages stand, in one transaction: after it, no recovery takes it back
  // unless the machine goes down and its text is not found whole (`text_end`, `text_hash`: see
  // PassRecord; none for an output of files that commit on their own).
  void CommitPass(const LedgerPass& pass, uint64_t text_end = 0, std::string_view text_hash = {});
  // Starts syncing every commit so far to disk, on a thread of its own: AwaitSync.
  void StartSync();
  // The done passes of `run` lose their rows, and so do its planned rows that no pass took, in
  // one transaction synced to disk when there were such or `synced` (a done row without a hash
  // of its text). The caller has synced the outputs and the done passes' rows (StartSync,
  // AwaitSync) first.
  void MakeDurable(const std::string& run, bool synced = false);
  // Prepares the statements that a pass on a file takes up to its row, so that the pass does not
  // (on a thread that opens the ledger ahead of the pass: platform/file_io.h); those it takes
  // later wait for the sync of its row (AwaitSync).
  void PrepareForPasses();
  // The planned rows of `run` that no pass took go (a run that made no pass).
  void DropPlanned(const std::string& run);

  // How many messages the ledger holds for `name` (for tests and the benchmark).
  uint64_t MessageCount(const std::string& name);

 private:
  sqlite3_stmt* Prepare(const char* sql);
  void PrepareAhead(std::initializer_list<const char*> statements);
  void Exec(const char* sql);
  void ExecScript(const char* sql);  // several statements
  // Steps `statement` (prepared and bound) to its end and resets it; a failure throws.
  void StepToEnd(sqlite3_stmt* statement);
  void CreateSchema();
  // Runs a statement that takes one text, `run`, as its parameter.
  void ExecForRun(const char* sql, const std::string& run);
  void Check(int rc);
  void BeginRead();
  void EndRead();
  void BeginWrite();
  void CommitWrite();
  void BeginSyncedWrite();
  void CommitSynced(bool in_background = false);  // the sync on a thread of its own: AwaitSync
  void SyncLog();
  int64_t FileId(const std::string& name);
  int64_t InsertPass(const PassRecord& record, int64_t file, PassState state);
  void DropPlannedOn(int64_t file, int64_t except);
  bool FileHasMessages(int64_t file);
  bool Admitted(const LedgerPass& pass, const MessageIdentity& identity);
  void SpillAdmitted(const LedgerPass& pass);
  void InsertAdmitted(const LedgerPass& pass);
  void InsertIdentity(const LedgerPass& pass, const MessageIdentity& identity, int64_t* inserted);
  void ForgetAdmitted();
  std::vector<PassRecord> ReadPasses(sqlite3_stmt* statement);
  // The passes that `sql` (kPassColumns and a condition on one TEXT value) selects.
  std::vector<PassRecord> OpenPassesWhere(const std::string& sql, const std::string& value);

  std::string LogPath() const { return path_ + "-wal"; }

  std::string path_;
  std::string output_dir_;
  sqlite3* db_ = nullptr;
  bool in_write_ = false;
  bool in_read_ = false;
  int log_frames_ = 0;  // in the log after this run's last commit
  int version_ = 0;     // the ledger's user version
  std::vector<MessageIdentity> admitted_;  // by this pass, not yet inserted
  // The pass's earlier batches, each sorted, in an unnamed file beside the ledger: inserted with
  // the last one at the commit, in one sorted sweep.
  UniqueFd spill_;
  uint64_t spilled_ = 0;  // identities in it
  std::map<std::string, sqlite3_stmt*> statements_;  // prepared once, by their SQL
  // The log (WAL) as it was before the ledger opened, and as the synced commits sync it: while
  // the ledger is open, no other connection removes it.
  std::optional<struct stat> log_before_;
  UniqueFd log_;
  bool log_name_synced_ = false;
  std::unique_ptr<BackgroundTask> syncing_;  // last: it ends before the log it syncs is closed
  sqlite3_stmt* insert_message_ = nullptr;
  sqlite3_stmt* owner_of_message_ = nullptr;
};

// A new random id for a run (32 hex digits); the machine's boot id ("" when it cannot be read).
std::string NewRunId();
const std::string& BootId();
