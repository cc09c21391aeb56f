// platform/file_io.h: files with the DOS run-time's error behaviour, for the packet work.
// Every failure throws RunTimeError (platform/run_time_error.h) with the DOS number and the file's
// name as the caller gave it. An AppendingFile leaves its target exactly as it was unless Commit
// succeeds, or, when the process is killed in between, once the next run has recovered it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
  std::string buffer_;
  size_t buffer_pos_ = 0;
  size_t buffer_end_ = 0;
};

// What RecoverAppend found in the work directory.
enum class Recovery {
  kNone,     // no journal (or one that was never completed: the file was not touched), or
             // one whose pass another run has put back already
  kPutBack,  // the file was put back as it was before the interrupted pass (or removed)
  kChanged,  // the file is no longer the journal's (another inode, or shorter): left alone
};
struct RecoveryResult {
  Recovery Outcome = Recovery::kNone;
  std::string Path;  // the file the journal named
};

// Appends to `path` in place (a symbolic link is followed), holding an exclusive flock on the file
// from the constructor to the destructor, so that runs that write the same file take turns. The
// constructor opens the file, or creates it (0666 less the umask), waits for the lock and checks
// that `path` still names the locked file. Begin writes the rollback journal `journal_path` (the
// file's path, device, inode and size, and the bytes the pass cuts from its end) and makes it
// durable before the file is touched; the pass then writes over the cut bytes, and Commit cuts
// those it did not write over, so the file never gets shorter than it was. Destroyed without a
// successful Commit, and on every ending signal but SIGKILL, the file is put back exactly as it
// was (cut back and the cut bytes written back, which a file-size limit below the file's size
// does not stop; removed when this pass created it, also where a dangling symbolic link pointed)
// and the journal removed; after SIGKILL or a machine that went down the journal is left for
// RecoverAppend. While a pass appends, the file carries a mark naming its journal (an
// extended attribute, where the file system has them): the next pass on the file, from any work
// directory, puts a killed pass back before it begins, and RecoverAppend leaves alone a file
// whose killed pass was put back so. One at a time in a process.
// Errors: the file not writable, a directory or not a regular file 5, its directory missing 3,
// writing 101 (short writes, ENOSPC, EDQUOT, EFBIG, sync errors), the journal as the errno says.
class AppendingFile {
 public:
  AppendingFile(const std::string& path, const std::string& journal_path);
  ~AppendingFile();
  AppendingFile(const AppendingFile&) = delete;
  AppendingFile& operator=(const AppendingFile&) = delete;

  uint64_t Size() const { return old_size_; }  // when the lock was taken
  // A pass that was killed on this file (in any work directory) and that the constructor put
  // back before this one: kPutBack and the file's path; kNone when there was none.
  const RecoveryResult& RecoveredBefore() const { return recovered_; }
  // The last `count` bytes of the file (all of it when shorter), before Begin.
  std::string ReadTail(size_t count);
  // Records the journal; the pass's text then takes the place of the last `cut` bytes. Call once,
  // before Write.
  void Begin(uint64_t cut);
  void Write(std::string_view bytes);  // buffered in 64 KiB blocks
  // Flush, cut what is left of the cut bytes, fsync, remove the journal. Call once.
  void Commit();
  const std::string& path() const { return path_; }

 private:
  void Flush();
  void PutBackMarkedPass(const std::string& journal_path);

  std::string path_;  // as the caller named it, for error reports
  std::string journal_path_;
  UniqueFd fd_;
  uint64_t old_size_ = 0;
  bool created_ = false;
  std::string created_path_;  // when created through a symbolic link: the file it points to
  bool begun_ = false;
  bool committed_ = false;
  std::string cut_;  // the bytes Begin cut from the end, written back by a rollback
  RecoveryResult recovered_;
  std::string buffer_;
};

// Puts back the file that an interrupted pass left, as the journal `journal_path` records, waiting
// for the file's lock, and removes the journal. A file that cannot be put back (an I/O error)
// throws RunTimeError and leaves the journal for the next run.
RecoveryResult RecoverAppend(const std::string& journal_path);

// Takes an exclusive flock on the directory `path` and returns the descriptor that holds it,
// waiting for another holder at most `wait_ms` (0: not at all, -1: for ever); a Ctrl-C ends the
// wait. Still held by another: an empty descriptor and *busy true. A missing or unreadable
// directory: an empty descriptor and *busy false (the caller's use of the directory reports it).
UniqueFd LockDirectory(const std::string& path, int64_t wait_ms, bool* busy);

// Writes all `count` bytes to `fd`, again after an interrupted write. A failed write throws
// RunTimeError for `name` (101 for a full disk or the file-size limit), as does a write of nothing.
void WriteFully(int fd, const char* data, size_t count, const std::string& name);
