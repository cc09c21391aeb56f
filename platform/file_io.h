// platform/file_io.h: files with the DOS run-time's error behaviour, for the packet work.
// Every failure throws RunTimeError (platform/run_time_error.h) with the DOS number and the file's
// name as the caller gave it. An AppendingFile leaves its target exactly as it was unless Commit
// succeeds, or, when the process is killed in between, once the next run has recovered it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/background_task.h"
#include "platform/ledger.h"
#include "platform/unique_fd.h"

// A regular file open for reading. Opening a missing file throws 2 (3 when its directory is
// missing), a directory or another non-regular file 5, and otherwise as the errno table says.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& path() const { return path_; }
  uint64_t Size() const;
  // Exactly `count` bytes at `offset`; fewer bytes there throws 100 (read past end of file).
  // Does not move the sequential position.
  void ReadAt(uint64_t offset, void* buffer, size_t count);
  // Sequential buffered reads from the start of the file (text-file reading): returns the number of
  // bytes read, fewer than `count` only at the end of the file, 0 there; never an error at the end.
  size_t Read(void* buffer, size_t count);
  // The next byte (0-255), or -1 at the end of the file.
  int ReadByte();

 private:
  bool Refill();

  std::string path_;
  UniqueFd fd_;
  // Not zeroed: a page of it that no read reaches is never touched (a short file's buffer costs
  // the process one page, not sixteen).
  std::unique_ptr<char[]> buffer_;
  size_t buffer_pos_ = 0;
  size_t buffer_end_ = 0;
};

// What the recovery of an earlier run's pass found.
enum class Recovery {
  kNone,     // nothing to do, or the pass stands
  kPutBack,  // the file was put back as it was before the interrupted pass (or removed)
  kChanged,  // the file is no longer the pass's (another inode, or shorter): left alone
  kRefused,  // a journal that qwkx will not act on (Reason says why): nothing was touched
};
struct RecoveryResult {
  Recovery Outcome = Recovery::kNone;
  std::string Path;    // the file (or, for kRefused, the journal)
  std::string Reason;  // for kRefused
};

// The passes of one run on the output files of one output directory: the directory's ledger
// (platform/ledger.h), and the run's journal in the work directory, which names the run and the
// output directory (by path, device and inode) so that the next run in that work directory finds
// a killed run's passes; the passes' rows name the work directory too, for a journal that the
// machine going down lost. What puts a pass back is on the disk before the pass writes (its own
// synced row, or a row planned for several passes in one synced commit); passes commit in the
// ledger as they end, without an fsync, each done pass's row with its text's end and hash;
// Finish makes the run durable at once: an fsync of each file the passes wrote to (of each file
// system, by one syncfs, once they are many) beside a sync of the ledger's log, which holds those
// rows; then the rows go, in a commit that needs no sync (a done row that the machine going down
// left stands when its text is there whole), then the journal goes. A run that ends without
// Finish (killed, or the machine down) is settled by whoever comes next: see AppendingFile,
// RecoverRun and ledger().
class OutputRun {
 public:
  OutputRun(const std::string& output_dir, const std::string& journal_path);
  ~OutputRun();  // Finish, if it was not called; errors are left for the next run
  OutputRun(const OutputRun&) = delete;
  OutputRun& operator=(const OutputRun&) = delete;

  const std::string& OutputDir() const { return output_dir_; }
  const std::string& Id() const { return run_id_; }
  const std::string& JournalPath() const { return journal_path_; }
  // The work directory (the journal's), as "device:inode": what the passes' rows name.
  const std::string& WorkDirId() const { return work_dir_id_; }
  // Whether a pass of the run has committed (Finish then has something to make durable).
  bool HasDonePasses() const { return has_done_passes_; }
  // `hashed` false: its row holds no hash of its text (AppendingFile), so that Finish must sync the
  // commit that removes it.
  void NoteDonePass(bool hashed = true) {
    has_done_passes_ = true;
    has_unhashed_passes_ |= !hashed;
  }
  // Opened, or created, at the first use; it then settles the open passes of runs gone from this
  // work directory (a file another run holds is left to it), for TakeRecoveries.
  Ledger& ledger();
  // Opens a ledger that is there already, on a thread of its own while the caller goes on (takes
  // the work directory, unpacks the packet), and settles once WorkDirTaken says that the caller
  // holds the work directory (ledger() says so too); ledger() waits for it, and throws what it
  // threw. A run that ends before then settles nothing. `after`: on that task's thread once it
  // has ended (the task that started SQLite: StartLedgerLibrary).
  void OpenLedgerAhead(BackgroundTask* after = nullptr);
  void WorkDirTaken();
  std::vector<RecoveryResult> TakeRecoveries();
  // Writes the journal before the run's first pass touches a file (not synced: see ledger()).
  void WriteJournalOnce();
  // A pass on an output that is a directory `name` (ending in "/") whose files each commit on
  // their own (a Maildir), begun in the ledger; the caller holds the directory's lock. Its open
  // passes are settled first without touching the directory: a done one is kept, an appending one
  // dropped (what it committed there stands, and the directory says so itself).
  LedgerPass BeginDirectoryPass(const std::string& name);
  // Records a planned row (platform/ledger.h) for each output file `names` of the passes to come,
  // as it is now with its last `tail` bytes, in one synced commit, so that those passes need none
  // of their own. Writes the journal first.
  void PlanPasses(const std::vector<std::string>& names, size_t tail);
  // Records the pass `record` on the file open as `fd` (its lock held): its planned row when the
  // file is still as planned, else a row of its own, synced.
  LedgerPass BeginFilePass(const PassRecord& record, int fd);
  // The run's next pass is its last: the sync of the file it writes starts once its text is there
  // (Touched), while the pass commits in the ledger, instead of in StartFinish.
  void NextPassIsLast() { next_pass_is_last_ = true; }
  // Remembers the file system of a file a pass wrote to, for Finish.
  void Touched(int fd);
  // Starts Finish's syncs on threads of their own, so that what the caller does meanwhile (the
  // work directory emptied) takes none of the time they take. Finish waits for them.
  void StartFinish();
  void Finish();

 private:
  void OpenLedger();
  void SettleRunsGone();  // of this work directory
  enum class WorkDir { kNotYetTaken, kTaken, kLeft };
  void TellOpening(WorkDir work_dir);  // the thread of OpenLedgerAhead, once
  void StartFilesSyncing();

  std::string output_dir_;
  std::string journal_path_;
  std::string run_id_;
  std::string work_dir_id_;
  std::unique_ptr<Ledger> ledger_;
  std::vector<RecoveryResult> recovered_;
  bool journal_written_ = false;
  bool has_done_passes_ = false;
  bool has_unhashed_passes_ = false;
  bool next_pass_is_last_ = false;
  bool finish_started_ = false;
  struct TouchedFile {
    uint64_t Device;
    uint64_t Inode;
    bool WholeFileSystem;  // synced with syncfs: it stands for every file written on its device
    UniqueFd Fd;
  };
  std::vector<TouchedFile> touched_;
  std::map<std::string, PassRecord> planned_;  // by name, not yet taken
  std::unique_ptr<BackgroundTask> files_syncing_;  // after touched_: it syncs them
  std::mutex ahead_mutex_;
  std::condition_variable ahead_changed_;
  WorkDir work_dir_ = WorkDir::kNotYetTaken;
  std::unique_ptr<BackgroundTask> opening_;  // last: it ends before what it fills goes
};

// Appends to the output file `name` of `run`'s output directory in place (a symbolic link is
// followed), holding an exclusive flock on the file from the constructor to the destructor, so
// that runs that write the same file take turns. The constructor opens the file, or creates it
// (0666 less the umask), waits for the lock, checks that the path still names the locked file,
// and settles the passes the ledger still holds open for it, which can only be of runs that are
// gone or done with it: an appending one is put back (RecoveredBefore), a done one of this boot
// made durable and kept, a done one of an earlier boot kept when its text is there whole (its end
// and hash as its row says) and otherwise put back. Begin records the pass in the ledger (with
// the bytes it cuts from the end) before the file is touched. Admit asks the ledger whether a
// message is new to the file and records it; Commit is the pass's commit point. The pass writes
// over the cut bytes, and Commit cuts those it did not write over, so the file never gets shorter
// than it was. Destroyed without a successful Commit, and on every ending signal but SIGKILL, the
// file is put back exactly as it was (cut back and the cut bytes written back, which a file-size
// limit below the file's size does not stop; removed when this pass created it, also where a
// dangling symbolic link pointed) and the pass dropped from the ledger (after a signal, by
// whoever settles it next). One at a time in a process.
// Errors: the file not writable, a directory or not a regular file 5, its directory missing 3,
// writing 101 (short writes, ENOSPC, EDQUOT, EFBIG, sync errors), the ledger as it says.
struct PassTextHash;

class AppendingFile {
 public:
  AppendingFile(OutputRun* run, const std::string& name);
  ~AppendingFile();
  AppendingFile(const AppendingFile&) = delete;
  AppendingFile& operator=(const AppendingFile&) = delete;

  uint64_t Size() const { return old_size_; }  // when the lock was taken
  // A pass that was killed on this file (in any work directory) and that the constructor put
  // back before this one: kPutBack and the file's path; kNone when there was none.
  const RecoveryResult& RecoveredBefore() const { return recovered_; }
  // The last `count` bytes of the file (all of it when shorter), before Begin.
  std::string ReadTail(size_t count);
  // Records the pass; its text then takes the place of the last `cut` bytes. Call once, before
  // Write.
  void Begin(uint64_t cut);
  // True when no earlier pass gave the file this message (always, with `again`); the message
  // is recorded for the file either way.
  bool Admit(const MessageIdentity& identity, bool again = false);
  // Buffered in 64 KiB blocks; the disk is set writing every few MiB, so that the sync at the
  // run's end has little left to wait for.
  void Write(std::string_view bytes);
  // Flush, cut what is left of the cut bytes, then the pass and its messages commit in the
  // ledger. Call once.
  void Commit();
  const std::string& path() const { return path_; }

 private:
  void Flush();
  void WriteOut(const char* data, size_t count);

  OutputRun* run_;
  std::string name_;
  std::string path_;  // the output directory and the name, for error reports
  UniqueFd fd_;
  uint64_t old_size_ = 0;
  bool created_ = false;
  std::string created_path_;  // when created through a symbolic link: the file it points to
  bool begun_ = false;
  bool committed_ = false;
  LedgerPass pass_;
  std::string cut_;  // the bytes Begin cut from the end, written back by a rollback
  RecoveryResult recovered_;
  std::string buffer_;
  uint64_t end_ = 0;             // where the next write goes
  uint64_t not_written_back_ = 0;  // from here on, the writes wait for the sync
  std::unique_ptr<PassTextHash> text_hash_;  // of what the pass wrote, for its row
};

// The work directory's journal `journal_path`, left by a run that did not finish: its passes are
// settled in the ledger of the output directory it names, as AppendingFile settles them (an
// appending pass put back, a file the pass created removed), and the journal removed. The journal
// is acted on only when it is a regular file of the running user in a work directory that group
// and others cannot write, and its output directory is still the one it names (device and
// inode); what is cut or removed is only what that directory's ledger holds for its own files,
// at their device and inode. One result per file put back or found changed; kRefused (the
// journal stays) when it is not acted on. A file that cannot be put back (an I/O error) throws
// RunTimeError and leaves the journal for the next run.
std::vector<RecoveryResult> RecoverRun(const std::string& journal_path);

// Takes an exclusive flock on the directory `path` and returns the descriptor that holds it,
// waiting for another holder at most `wait_ms` (0: not at all, -1: for ever); a Ctrl-C ends the
// wait. Still held by another: an empty descriptor and *busy true. A missing or unreadable
// directory: an empty descriptor and *busy false (the caller's use of the directory reports it).
UniqueFd LockDirectory(const std::string& path, int64_t wait_ms, bool* busy);
