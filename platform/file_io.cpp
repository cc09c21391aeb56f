#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/escaped_text.h"
#include "platform/run_time_error.h"
#include "platform/signals.h"
#include "platform/write_fully.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

// The XXH3-128 of a pass's text, as the pass writes it and as a recovery reads it back.
struct PassTextHash {
  PassTextHash() {
    XXH3_INITSTATE(&state);
    XXH3_128bits_reset(&state);
  }
  void Add(const char* data, size_t count) { XXH3_128bits_update(&state, data, count); }
  std::string Digest() const {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(&state));
    return std::string(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest);
  }

  XXH3_state_t state;
};

namespace {

constexpr size_t kBlockSize = 64 * 1024;
// A pass's text is set writing to the disk in pieces this large.
constexpr uint64_t kWriteBackStep = 8 * 1024 * 1024;
constexpr size_t kFilesSyncedEach = 16;  // per file system, at the end of a run
// A pass's text up to this size is hashed for its row; a longer one's row holds no hash (reading
// it back after the machine went down would take long), and the run's end syncs its removal.
constexpr uint64_t kHashedTextMax = 4 * 1024 * 1024;
constexpr std::string_view kJournalMagic = "qwkx run journal 2\n";
constexpr size_t kJournalMax = 64 * 1024;  // far above any journal qwkx writes

// Reads into `buffer` until `count` bytes or the end of the file; returns the bytes read.
size_t ReadFully(int fd, uint64_t offset, char* buffer, size_t count, const std::string& name) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, IoOp::kRead, name);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// fsync of a directory, which makes the creation or removal of a name in it durable. File systems
// that cannot sync a directory say EINVAL; for them there is nothing more to do.
int SyncDirectory(const std::string& dir) {
  UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) return errno;
  if (fsync(fd.Get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

void LockExclusively(int fd, const std::string& name) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) ThrowErrno(errno, IoOp::kOpen, name);
  }
}

// False when another holds the lock.
bool TryLockExclusively(int fd, const std::string& name) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) ThrowErrno(errno, IoOp::kOpen, name);
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes `bytes` at `offset` of `fd` where the file differs from them, and only there: a pass
// cannot have written at or past a file-size limit, so the bytes it left alone need no write
// that the limit would stop. Signal-safe.
bool WriteWhereDifferent(int fd, uint64_t offset, const char* bytes, size_t size) {
  char there[512];
  for (size_t done = 0; done < size;) {
    const size_t chunk = std::min(size - done, sizeof there);
    const off_t at = static_cast<off_t>(offset + done);
    ssize_t n = pread(fd, there, chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    size_t first = 0, end = chunk;
    while (first < static_cast<size_t>(n) && there[first] == bytes[done + first]) ++first;
    if (first == chunk) {
      done += chunk;
      continue;
    }
    while (end > first && end <= static_cast<size_t>(n) && there[end - 1] == bytes[done + end - 1])
      --end;
    ssize_t written = pwrite(fd, bytes + done + first, end - first, at + static_cast<off_t>(first));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += first + static_cast<size_t>(written);
  }
  return true;
}

// Puts the file open as `fd` back to its first `kept` bytes followed by `cut`; when the pass
// created it, it is emptied and `path` removed if it still names it. A pass never leaves the file
// shorter than it found it (Begin writes over the cut bytes instead of cutting them), so the file
// is only made shorter here, never longer, which a file-size limit below its size would stop.
// Signal-safe; false when a step failed (the pass must then stay open in the ledger).
bool PutBack(int fd, uint64_t kept, const char* cut, size_t cut_size, bool created,
             const char* path) {
  const uint64_t old_size = kept + cut_size;
  struct stat file_st;
  if (fstat(fd, &file_st) != 0) return false;
  if (static_cast<uint64_t>(file_st.st_size) != old_size &&
      ftruncate(fd, static_cast<off_t>(old_size)) != 0)
    return false;
  if (!WriteWhereDifferent(fd, kept, cut, cut_size)) return false;
  if (fsync(fd) != 0) return false;
  if (created) {
    struct stat path_st;
    if (stat(path, &path_st) == 0 && SameFile(file_st, path_st) && unlink(path) != 0)
      return false;
  }
  return true;
}

// The append in progress, as an ending signal puts it back (fixed storage: the handler may not
// allocate). Its pass stays open in the ledger, and whoever settles it finds the file as it was.
struct SignalUndoRecord {
  int Fd = -1;
  uint64_t Kept = 0;
  const char* Cut = nullptr;
  size_t CutSize = 0;
  bool Created = false;
  char Path[PATH_MAX] = {};
  // The run's journal, removed with the pass put back when it names nothing else to settle.
  char JournalPath[PATH_MAX] = {};
  bool RunHasDonePasses = false;
};
SignalUndoRecord signal_undo;

bool UndoAppendFromSignal() {
  const SignalUndoRecord& u = signal_undo;
  if (!PutBack(u.Fd, u.Kept, u.Cut, u.CutSize, u.Created, u.Path)) return false;
  if (!u.RunHasDonePasses) unlink(u.JournalPath);
  return true;
}

// The missing file that the symbolic link `path` (through any chain of links) points to; "" when
// `path` is no link or what it points to exists.
std::string DanglingLinkTarget(const std::string& path) {
  std::string at = path;
  for (int hop = 0; hop < 40; ++hop) {
    char target[PATH_MAX];
    ssize_t n = readlink(at.c_str(), target, sizeof target);
    if (n < 0) return hop > 0 && errno == ENOENT ? at : "";
    std::string next(target, static_cast<size_t>(n));
    at = next.starts_with('/') ? next : DirectoryOf(at) + "/" + next;
  }
  return "";
}

// The file that `path` names, through its symbolic links: what a put back pass that created the
// file removes.
std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

void CopyPath(char (&to)[PATH_MAX], const std::string& from, const std::string& name) {
  if (from.size() >= PATH_MAX) ThrowRunTimeError(kErrPathNotFound, name);
  std::memcpy(to, from.c_str(), from.size() + 1);
}

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// A run's journal: which run, and which output directory holds its ledger.
struct Journal {
  uint64_t Device = 0;  // of the output directory
  uint64_t Inode = 0;
  std::string Run;
  std::string OutputDir;  // absolute, ending in "/"
};

// The line that ends a journal: the FNV-1a hash of all before it, in hex.
constexpr size_t kHashLineSize = 18;  // "\n" + 16 hex digits + "\n"
std::string HashLine(std::string_view body) {
  char hash[kHashLineSize + 1];
  std::snprintf(hash, sizeof hash, "\n%016llx\n", static_cast<unsigned long long>(Fnv1a(body)));
  return hash;
}

// The magic line, "DEVICE INODE RUN-LENGTH DIR-LENGTH", the run id, the output directory, and the
// hash line: a journal whose writing was cut short never matches.
std::string JournalBytes(const Journal& j) {
  std::string body(kJournalMagic);
  for (uint64_t n : {j.Device, j.Inode, uint64_t{j.Run.size()}, uint64_t{j.OutputDir.size()}})
    body += std::to_string(n) + " ";
  body.back() = '\n';
  body += j.Run + j.OutputDir;
  return body + HashLine(body);
}

bool ParseJournal(std::string_view bytes, Journal* j) {
  if (bytes.size() < kJournalMagic.size() + kHashLineSize || !bytes.starts_with(kJournalMagic))
    return false;
  std::string_view body = bytes.substr(0, bytes.size() - kHashLineSize);
  if (bytes.substr(body.size()) != HashLine(body)) return false;
  const char* at = body.data() + kJournalMagic.size();
  const char* end = body.data() + body.size();
  uint64_t fields[4];
  for (uint64_t& field : fields) {
    auto [next, error] = std::from_chars(at, end, field);
    if (error != std::errc() || next == end) return false;
    at = next + 1;
  }
  uint64_t left = static_cast<uint64_t>(end - at);
  if (fields[2] > left || fields[3] != left - fields[2]) return false;
  j->Device = fields[0];
  j->Inode = fields[1];
  j->Run.assign(at, fields[2]);
  j->OutputDir.assign(at + fields[2], fields[3]);
  return true;
}

// Whether the file open as `fd` holds a done pass's text whole, as its row describes it.
bool HoldsPassText(int fd, const struct stat& st, const PassRecord& pass, const std::string& path) {
  if (pass.TextHash.empty() || pass.TextEnd < pass.Kept || static_cast<uint64_t>(st.st_size) < pass.TextEnd)
    return false;
  PassTextHash hash;
  std::string block(static_cast<size_t>(std::min<uint64_t>(kBlockSize, pass.TextEnd - pass.Kept)), '\0');
  for (uint64_t at = pass.Kept; at < pass.TextEnd;) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(block.size(), pass.TextEnd - at));
    if (ReadFully(fd, at, block.data(), count, path) != count) return false;
    hash.Add(block.data(), count);
    at += count;
  }
  return hash.Digest() == pass.TextHash;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) ThrowErrno(errno, IoOp::kOpen, path);
  return std::string(cwd) + "/" + path;
}

// A name the ledger may hold for an output of its directory: no path, no way out of it.
bool IsOutputName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Settles an open `pass` of the ledger on the file open as `fd`, whose lock the caller holds, so
// that no other pass is appending to it. `owner_gone`: the pass's run is known to be over even if
// the file at its path is another now. Returns what was done to the file.
Recovery SettlePass(int fd, const std::string& path, Ledger* ledger, const PassRecord& pass,
                    bool owner_gone) {
  struct stat st;
  if (fstat(fd, &st) != 0) ThrowErrno(errno, IoOp::kRead, path);
  if (pass.State == PassState::kPlanned && pass.Boot == BootId() && !BootId().empty()) {
    // Recorded ahead, and not begun: nothing was written on its account. Its own run takes it,
    // or the pass that begins on the file now removes it.
    if (owner_gone) ledger->DropPass(pass.Id);
    return Recovery::kNone;
  }
  // A planned row of an earlier boot may have been taken by a pass whose taking did not reach the
  // disk: it is put back as an appending one. Of a file that did not exist then, any file now at
  // its name is one its pass (or a pass after it, whose own row went with it) created.
  bool same = (static_cast<uint64_t>(st.st_dev) == pass.Device &&
               static_cast<uint64_t>(st.st_ino) == pass.Inode) ||
              (pass.Created && pass.Inode == 0);
  bool done = pass.State == PassState::kDone;
  if (done && pass.Boot == BootId() && !BootId().empty()) {
    // Its text is all there (the machine has not been down since): it is made durable here, so
    // that no later pass on the file can be taken back past it.
    if (same && fsync(fd) != 0) ThrowErrno(errno, IoOp::kWrite, path);
    ledger->KeepPass(pass.Id);
    return Recovery::kNone;
  }
  if (done && same && HoldsPassText(fd, st, pass, path)) {
    // The machine went down after its text and its row reached the disk, before the run's end
    // said so: it stands, as that run reported.
    if (fsync(fd) != 0) ThrowErrno(errno, IoOp::kWrite, path);
    ledger->KeepPass(pass.Id);
    return Recovery::kNone;
  }
  if (!same || static_cast<uint64_t>(st.st_size) < pass.Kept) {
    // Replaced, moved away or cut since: nothing of it to take back here. The messages of a done
    // pass went out with its file; an appending pass's never counted.
    if (done) {
      ledger->KeepPass(pass.Id);
    } else if (same || owner_gone) {
      ledger->DropPass(pass.Id);
    } else {
      return Recovery::kNone;  // its run may still be appending to the file it has open
    }
    return Recovery::kChanged;
  }
  // A pass that a signal put back, or that never wrote, leaves the file as it was: nothing to say.
  bool as_it_was = false;
  if (static_cast<uint64_t>(st.st_size) == pass.Kept + pass.Cut.size()) {
    std::string there(pass.Cut.size(), '\0');
    as_it_was = ReadFully(fd, pass.Kept, there.data(), there.size(), path) == there.size() &&
                there == pass.Cut;
  }
  if (!PutBack(fd, pass.Kept, pass.Cut.data(), pass.Cut.size(), pass.Created && owner_gone,
               ResolvedPath(path).c_str()))
    ThrowErrno(errno, IoOp::kWrite, path);
  ledger->DropPass(pass.Id);
  return as_it_was && !(pass.Created && owner_gone) ? Recovery::kNone : Recovery::kPutBack;
}

// Settles a pass that has nothing of its own to take back (its output gone, or a directory of
// files that commit on their own): a done one stands, an appending one's messages never counted.
void SettleWithNothingToPutBack(Ledger* ledger, const PassRecord& pass) {
  pass.State == PassState::kDone ? ledger->KeepPass(pass.Id) : ledger->DropPass(pass.Id);
}

// Settles the open `passes`, of runs that are over, on the outputs of `output_dir`, whose ledger
// is `ledger`: a directory of files that commit on their own is kept or dropped, a file settled
// under its lock (SettlePass). `wait` false: a file another run holds is left to that run, which
// settles its open passes before its own. One result per file put back or found changed.
void SettlePassesOfRunsGone(Ledger* ledger, const std::string& output_dir, const std::vector<PassRecord>& passes,
                            bool wait, std::vector<RecoveryResult>* results) {
  for (const PassRecord& pass : passes) {
    if (pass.Name.ends_with('/') && IsOutputName(pass.Name.substr(0, pass.Name.size() - 1))) {
      SettleWithNothingToPutBack(ledger, pass);
      continue;
    }
    if (!IsOutputName(pass.Name)) continue;
    const std::string path = output_dir + pass.Name;
    UniqueFd fd(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.IsOpen() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd.IsOpen() || errno == ENOENT) {
        SettleWithNothingToPutBack(ledger, pass);  // gone
        continue;
      }
      ThrowErrno(errno, IoOp::kOpen, path);
    }
    if (wait) {
      LockExclusively(fd.Get(), path);
    } else if (!TryLockExclusively(fd.Get(), path)) {
      continue;
    }
    // Another run may have settled it meanwhile, holding the lock.
    bool still_open = false;
    for (const PassRecord& now : ledger->OpenPasses(pass.Name)) still_open |= now.Id == pass.Id;
    if (!still_open) continue;
    Recovery outcome = SettlePass(fd.Get(), path, ledger, pass, true);
    if (outcome != Recovery::kNone) results->push_back(RecoveryResult{outcome, path, ""});
  }
}

// Reads the journal at `journal_path` when it is one qwkx may act on: false when there is none.
// *refusal says why one is not acted on; *complete is false for one whose writing was cut short
// (nothing was touched then) or that is not a journal.
bool ReadJournal(const std::string& journal_path, Journal* journal, bool* complete,
                 std::string* refusal) {
  UniqueFd in(open(journal_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in.IsOpen()) {
    if (errno == ENOENT) return false;
    if (errno == ELOOP) {
      *refusal = "it is a symbolic link";
      return true;
    }
    ThrowErrno(errno, IoOp::kOpen, journal_path);
  }
  struct stat st, dir_st;
  if (fstat(in.Get(), &st) != 0) ThrowErrno(errno, IoOp::kRead, journal_path);
  if (!S_ISREG(st.st_mode)) {
    *refusal = "it is not a regular file";
  } else if (st.st_uid != geteuid()) {
    *refusal = "it belongs to another user";
  } else if (stat(DirectoryOf(journal_path).c_str(), &dir_st) != 0 ||
             (dir_st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *refusal = "its work directory can be written by group or others";
  }
  if (!refusal->empty()) return true;
  std::string bytes(kJournalMax + 1, '\0');
  bytes.resize(ReadFully(in.Get(), 0, bytes.data(), bytes.size(), journal_path));
  *complete = ParseJournal(bytes, journal);
  return true;
}

}  // namespace

InputFile::InputFile(const std::string& path)
    // Non-blocking open, so that a fifo in the way cannot hang the program.
    : path_(path), fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
  if (!fd_.IsOpen()) ThrowErrno(errno, IoOp::kOpen, path);
  struct stat st;
  if (fstat(fd_.Get(), &st) != 0 || !S_ISREG(st.st_mode)) ThrowRunTimeError(kErrAccessDenied, path);
}

uint64_t InputFile::Size() const {
  struct stat st;
  if (fstat(fd_.Get(), &st) != 0) ThrowErrno(errno, IoOp::kRead, path_);
  return static_cast<uint64_t>(st.st_size);
}

void InputFile::ReadAt(uint64_t offset, void* buffer, size_t count) {
  if (ReadFully(fd_.Get(), offset, static_cast<char*>(buffer), count, path_) != count)
    ThrowRunTimeError(kErrReadPastEnd, path_);
}

bool InputFile::Refill() {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBlockSize);
  for (;;) {
    ssize_t n = read(fd_.Get(), buffer_.get(), kBlockSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, IoOp::kRead, path_);
    }
    buffer_pos_ = 0;
    buffer_end_ = static_cast<size_t>(n);
    return n > 0;
  }
}

size_t InputFile::Read(void* buffer, size_t count) {
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (buffer_pos_ == buffer_end_ && !Refill()) break;
    size_t take = std::min(count - done, buffer_end_ - buffer_pos_);
    std::memcpy(out + done, buffer_.get() + buffer_pos_, take);
    buffer_pos_ += take;
    done += take;
  }
  return done;
}

int InputFile::ReadByte() {
  if (buffer_pos_ == buffer_end_ && !Refill()) return -1;
  return static_cast<unsigned char>(buffer_[buffer_pos_++]);
}


OutputRun::OutputRun(const std::string& output_dir, const std::string& journal_path)
    : output_dir_(output_dir), journal_path_(journal_path), run_id_(NewRunId()) {
  struct stat st;
  if (stat(DirectoryOf(journal_path).c_str(), &st) == 0)
    work_dir_id_ = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

OutputRun::~OutputRun() {
  try {
    Finish();
  } catch (...) {
    // The journal stays: the next run in the work directory settles the passes.
  }
}

void OutputRun::OpenLedgerAhead(BackgroundTask* after) {
  struct stat st;
  if (ledger_ || opening_ || stat((output_dir_ + kLedgerName).c_str(), &st) != 0) return;
  opening_ = std::make_unique<BackgroundTask>([this] {
    ledger_ = std::make_unique<Ledger>(output_dir_);
    ledger_->PrepareForPasses();
    std::unique_lock<std::mutex> lock(ahead_mutex_);
    ahead_changed_.wait(lock, [this] { return work_dir_ != WorkDir::kNotYetTaken; });
    if (work_dir_ == WorkDir::kTaken) SettleRunsGone();
  }, after);
}

void OutputRun::WorkDirTaken() { TellOpening(WorkDir::kTaken); }

void OutputRun::TellOpening(WorkDir work_dir) {
  {
    std::lock_guard<std::mutex> lock(ahead_mutex_);
    if (work_dir_ == WorkDir::kNotYetTaken) work_dir_ = work_dir;
  }
  ahead_changed_.notify_one();
}

Ledger& OutputRun::ledger() {
  if (opening_) {
    WorkDirTaken();
    std::exchange(opening_, nullptr)->Wait();
  }
  if (!ledger_) OpenLedger();
  return *ledger_;
}

void OutputRun::OpenLedger() {
  ledger_ = std::make_unique<Ledger>(output_dir_);
  SettleRunsGone();
}

// Opened, the ledger settles the passes that runs gone from this work directory left open: the
// journal that names them may not have reached the disk before the machine went down.
void OutputRun::SettleRunsGone() {
  if (!work_dir_id_.empty())
    SettlePassesOfRunsGone(ledger_.get(), output_dir_, ledger_->OpenPassesOfWorkDir(work_dir_id_), false,
                           &recovered_);
}

std::vector<RecoveryResult> OutputRun::TakeRecoveries() {
  if (opening_) ledger();
  return std::exchange(recovered_, {});
}

void OutputRun::WriteJournalOnce() {
  if (journal_written_) return;
  Journal journal;
  journal.Run = run_id_;
  journal.OutputDir = AbsolutePath(output_dir_);
  struct stat st;
  if (stat(output_dir_.c_str(), &st) != 0) ThrowErrno(errno, IoOp::kOpen, output_dir_);
  journal.Device = static_cast<uint64_t>(st.st_dev);
  journal.Inode = static_cast<uint64_t>(st.st_ino);
  const std::string bytes = JournalBytes(journal);
  // Written beside and renamed into place, so that a journal is whole or absent; it takes the
  // place of one left that was not acted on. Not synced: it serves a run that was killed, and
  // after the machine was down the passes' rows name their work directory.
  const std::string temporary = journal_path_ + ".new";
  unlink(temporary.c_str());
  UniqueFd out(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.IsOpen()) ThrowErrno(errno, IoOp::kOpen, journal_path_);
  try {
    WriteFully(out.Get(), bytes.data(), bytes.size(), journal_path_);
    if (int err = out.Close()) ThrowErrno(err, IoOp::kClose, journal_path_);
    if (rename(temporary.c_str(), journal_path_.c_str()) != 0)
      ThrowErrno(errno, IoOp::kWrite, journal_path_);
  } catch (...) {
    unlink(temporary.c_str());
    throw;
  }
  journal_written_ = true;
}

LedgerPass OutputRun::BeginDirectoryPass(const std::string& name) {
  for (const PassRecord& pass : ledger().OpenPasses(name))
    SettleWithNothingToPutBack(&ledger(), pass);
  struct stat st;
  const std::string path = output_dir_ + name;
  if (stat(path.c_str(), &st) != 0) ThrowErrno(errno, IoOp::kOpen, path);
  PassRecord record;
  record.Run = run_id_;
  record.Boot = BootId();
  record.WorkDir = work_dir_id_;
  record.Name = name;
  record.Device = static_cast<uint64_t>(st.st_dev);
  record.Inode = static_cast<uint64_t>(st.st_ino);
  WriteJournalOnce();
  has_done_passes_ = true;  // its files commit on their own: made durable with the run
  return ledger().BeginPass(record, false);  // nothing in it to put back
}

void OutputRun::PlanPasses(const std::vector<std::string>& names, size_t tail) {
  WriteJournalOnce();
  auto look = [&](const std::string& name) -> std::optional<PassRecord> {
    PassRecord record;
    record.Run = run_id_;
    record.Boot = BootId();
    record.WorkDir = work_dir_id_;
    const std::string path = output_dir_ + name;
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.IsOpen()) {
      // A dangling symbolic link, or a name qwkx cannot open, is left to its pass.
      if (errno != ENOENT || lstat(path.c_str(), &st) == 0) return std::nullopt;
      record.Created = true;
      return record;
    }
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    record.Device = static_cast<uint64_t>(st.st_dev);
    record.Inode = static_cast<uint64_t>(st.st_ino);
    const auto size = static_cast<uint64_t>(st.st_size);
    record.Kept = size - std::min<uint64_t>(tail, size);
    record.Cut.resize(static_cast<size_t>(size - record.Kept));
    try {
      if (ReadFully(fd.Get(), record.Kept, record.Cut.data(), record.Cut.size(), path) != record.Cut.size())
        return std::nullopt;
    } catch (const RunTimeError&) {
      return std::nullopt;  // its pass meets the error
    }
    return record;
  };
  for (auto& [name, record] : ledger().PlanPasses(names, look)) planned_[name] = std::move(record);
}

LedgerPass OutputRun::BeginFilePass(const PassRecord& record, int fd) {
  auto found = planned_.find(record.Name);
  if (found != planned_.end()) {
    PassRecord plan = std::move(found->second);
    planned_.erase(found);
    // The file as planned: the planned row puts it back as well as the pass's own would (it may
    // hold more of the file's end than the pass cuts).
    bool as_planned = plan.Created == record.Created;
    if (as_planned && plan.Created) {
      as_planned = record.Kept + record.Cut.size() == 0;
    } else if (as_planned) {
      std::string there(plan.Cut.size(), '\0');
      as_planned = plan.Device == record.Device && plan.Inode == record.Inode && plan.Kept <= record.Kept &&
                   plan.Kept + plan.Cut.size() == record.Kept + record.Cut.size() &&
                   ReadFully(fd, plan.Kept, there.data(), there.size(), output_dir_ + record.Name) == there.size() &&
                   there == plan.Cut;
    }
    LedgerPass pass;
    if (as_planned && ledger().TakePlannedPass(plan, record, &pass)) return pass;
  }
  return ledger().BeginPass(record);
}

void OutputRun::Touched(int fd) {
  if (files_syncing_) std::exchange(files_syncing_, nullptr)->Wait();  // Finish starts them again
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  auto device = static_cast<uint64_t>(st.st_dev);
  auto inode = static_cast<uint64_t>(st.st_ino);
  for (const TouchedFile& file : touched_)
    if (file.Device == device && (file.Inode == inode || file.WholeFileSystem)) return;
  // Opened anew, not duplicated: a duplicate would share the file's lock and hold it.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  UniqueFd other(open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!other.IsOpen()) other.Reset(open(output_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A few files are synced each; past that, their file system at once (a syncfs also writes what
  // other programs have pending there, so it is kept for the runs that write many files).
  size_t on_device = 0;
  for (const TouchedFile& file : touched_) on_device += file.Device == device;
  const bool whole_file_system = on_device + 1 >= kFilesSyncedEach;
  if (whole_file_system)
    std::erase_if(touched_, [device](const TouchedFile& file) { return file.Device == device; });
  touched_.push_back({device, inode, whole_file_system, std::move(other)});
  if (next_pass_is_last_) StartFilesSyncing();
}

void OutputRun::StartFinish() {
  // Started already, unless a Finish that failed took the files' syncs: then again.
  if (!journal_written_ || !has_done_passes_ || (finish_started_ && files_syncing_)) return;
  finish_started_ = true;
  if (!files_syncing_) StartFilesSyncing();
  ledger().StartSync();
}

// The texts and the done passes' rows, in either order: a row whose text did not reach the disk
// whole is put back, and "Done." waits for both. The texts, which take longer, go first, to the
// thread that synced the last pass's row.
void OutputRun::StartFilesSyncing() {
  files_syncing_ = std::make_unique<BackgroundTask>([this] {
    for (const TouchedFile& file : touched_) {
      if (!file.Fd.IsOpen()) continue;
      if ((file.WholeFileSystem ? syncfs(file.Fd.Get()) : fsync(file.Fd.Get())) != 0)
        ThrowErrno(errno, IoOp::kClose, output_dir_);
    }
  });
}

void OutputRun::Finish() {
  TellOpening(WorkDir::kLeft);  // a run that ends before it took the work directory settles nothing
  if (!journal_written_) return;
  if (!has_done_passes_) {  // every pass was taken back, or none began: nothing to make durable
    if (ledger_) ledger_->DropPlanned(run_id_);
    planned_.clear();
    unlink(journal_path_.c_str());
    journal_written_ = false;
    return;
  }
  StartFinish();
  std::exchange(files_syncing_, nullptr)->Wait();
  ledger().AwaitSync();
  ledger().MakeDurable(run_id_, has_unhashed_passes_);
  touched_.clear();
  planned_.clear();
  // Once the passes are durable the journal names nothing to do: its removal needs no sync.
  unlink(journal_path_.c_str());
  journal_written_ = false;
  has_done_passes_ = has_unhashed_passes_ = next_pass_is_last_ = finish_started_ = false;
}

AppendingFile::AppendingFile(OutputRun* run, const std::string& name)
    : run_(run), name_(name), path_(run->OutputDir() + name) {
  const std::string& path = path_;
  // Until the lock is ours and `path` names the locked file: a run that held it may have removed
  // the file it had created, and another may have created it anew.
  for (;;) {
    fd_.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666));
    created_ = fd_.IsOpen();
    if (!created_) {
      if (errno == ENOENT) ThrowRunTimeError(kErrPathNotFound, path);  // no such directory
      if (errno != EEXIST) ThrowErrno(errno, IoOp::kOpen, path);
      fd_.Reset(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
      if (!fd_.IsOpen() && errno == ENOENT) {
        // A symbolic link to a file that does not exist yet: the file is made where it points,
        // and that file, not the link, is what a failed pass removes.
        const std::string target = DanglingLinkTarget(path);
        if (target.empty()) continue;  // just removed, or made
        fd_.Reset(open(target.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
        if (!fd_.IsOpen() && errno == EEXIST) continue;
        if (!fd_.IsOpen() && errno == ENOENT) ThrowRunTimeError(kErrPathNotFound, path);
        created_ = fd_.IsOpen();
        created_path_ = target;
      }
      if (!fd_.IsOpen()) ThrowErrno(errno, IoOp::kOpen, path);
    }
    struct stat file_st, path_st;
    if (fstat(fd_.Get(), &file_st) != 0 || !S_ISREG(file_st.st_mode))
      ThrowRunTimeError(kErrAccessDenied, path);
    LockExclusively(fd_.Get(), path);
    if (stat(path.c_str(), &path_st) != 0 || !SameFile(file_st, path_st)) continue;
    break;
  }
  // The passes still open on the file are of runs that are gone or done with it (a pass that
  // appends holds the lock): settled before this one begins.
  Ledger& ledger = run_->ledger();
  for (const PassRecord& pass : ledger.OpenPasses(name_)) {
    if (SettlePass(fd_.Get(), path_, &ledger, pass, false) == Recovery::kPutBack)
      recovered_ = RecoveryResult{Recovery::kPutBack, AbsolutePath(path_), ""};
  }
  struct stat st;
  if (fstat(fd_.Get(), &st) != 0) ThrowErrno(errno, IoOp::kRead, path_);
  old_size_ = static_cast<uint64_t>(st.st_size);
  buffer_.reserve(kBlockSize);
}

AppendingFile::~AppendingFile() {
  if (!begun_ || committed_) return;
  SetSignalUndo(nullptr);
  const SignalUndoRecord& u = signal_undo;
  // A file that cannot be put back keeps its pass open in the ledger: the next run tries again.
  if (!PutBack(u.Fd, u.Kept, u.Cut, u.CutSize, u.Created, u.Path)) return;
  try {
    run_->ledger().DropPass(pass_.Id);
  } catch (...) {
    // Left open: settling it again finds the file as it was.
  }
}

std::string AppendingFile::ReadTail(size_t count) {
  size_t size = static_cast<size_t>(std::min<uint64_t>(count, old_size_));
  std::string tail(size, '\0');
  if (ReadFully(fd_.Get(), old_size_ - size, tail.data(), size, path_) != size)
    ThrowRunTimeError(kErrReadPastEnd, path_);
  return tail;
}

void AppendingFile::Begin(uint64_t cut) {
  struct stat st;
  if (fstat(fd_.Get(), &st) != 0) ThrowErrno(errno, IoOp::kRead, path_);
  PassRecord record;
  record.Run = run_->Id();
  record.Boot = BootId();
  record.WorkDir = run_->WorkDirId();
  record.Name = name_;
  record.Device = static_cast<uint64_t>(st.st_dev);
  record.Inode = static_cast<uint64_t>(st.st_ino);
  record.Kept = old_size_ - std::min(cut, old_size_);
  record.Created = created_;
  record.Cut = ReadTail(static_cast<size_t>(old_size_ - record.Kept));

  SignalUndoRecord& u = signal_undo;
  CopyPath(u.Path, AbsolutePath(created_path_.empty() ? path_ : created_path_), path_);
  CopyPath(u.JournalPath, run_->JournalPath(), run_->JournalPath());
  u.RunHasDonePasses = run_->HasDonePasses();
  // The journal is written while the row's sync is on its way (a run killed in between leaves a
  // row that names its work directory, and a file not yet touched).
  pass_ = run_->BeginFilePass(record, fd_.Get());
  try {
    run_->WriteJournalOnce();
  } catch (...) {
    try {
      run_->ledger().DropPass(pass_.Id);
    } catch (...) {
      // Left open: settling it finds the file as it was.
    }
    throw;
  }
  cut_ = std::move(record.Cut);
  u.Fd = fd_.Get();
  u.Kept = record.Kept;
  u.Cut = cut_.data();
  u.CutSize = cut_.size();
  u.Created = created_;
  begun_ = true;
  const std::string shown = EscapedText(path_);
  SetSignalUndo(UndoAppendFromSignal,
                shown + (created_ ? ", which the pass created, removed" : " put back as it was"),
                shown + " not put back; the next run in this work directory puts it back");
  // The pass writes over the bytes it cuts, and Commit cuts what it did not write over: the file
  // is never shorter than it was while the pass can still be taken back (see PutBack).
  if (lseek(fd_.Get(), static_cast<off_t>(record.Kept), SEEK_SET) < 0)
    ThrowErrno(errno, IoOp::kWrite, path_);
  end_ = not_written_back_ = record.Kept;
  // The hash covers the file from where its row puts it back to: the bytes before the pass's own
  // start are the file's, as the row's cut holds them (a planned row is taken only when the file
  // still ends in them).
  text_hash_ = std::make_unique<PassTextHash>();
  const std::string_view before_pass =
      std::string_view(pass_.Cut).substr(0, static_cast<size_t>(record.Kept - std::min(pass_.Kept, record.Kept)));
  text_hash_->Add(before_pass.data(), before_pass.size());
}

bool AppendingFile::Admit(const MessageIdentity& identity, bool again) {
  if (!begun_) ThrowRunTimeError(kErrWriteFault, path_);
  return run_->ledger().Admit(pass_, identity) || again;
}

void AppendingFile::Flush() {
  if (buffer_.empty()) return;
  std::string pending;
  pending.swap(buffer_);
  buffer_.reserve(kBlockSize);
  WriteOut(pending.data(), pending.size());
}

// Without it the whole pass's text would be written back only when the run's end syncs it.
// Only a start: a write error still comes from that sync.
void AppendingFile::WriteOut(const char* data, size_t count) {
  run_->ledger().AwaitSync();  // what puts the file back is on the disk first
  WriteFully(fd_.Get(), data, count, path_);
  end_ += count;
  if (text_hash_ && end_ - pass_.Kept > kHashedTextMax) text_hash_.reset();
  if (text_hash_) text_hash_->Add(data, count);
  if (end_ - not_written_back_ < kWriteBackStep) return;
  sync_file_range(fd_.Get(), static_cast<off_t>(not_written_back_), static_cast<off_t>(end_ - not_written_back_),
                  SYNC_FILE_RANGE_WRITE);
  not_written_back_ = end_;
}

void AppendingFile::Write(std::string_view bytes) {
  if (!begun_) ThrowRunTimeError(kErrWriteFault, path_);
  if (buffer_.size() + bytes.size() > kBlockSize) {
    Flush();
    if (bytes.size() >= kBlockSize) {
      WriteOut(bytes.data(), bytes.size());
      return;
    }
  }
  buffer_.append(bytes);
}

void AppendingFile::Commit() {
  if (!begun_ || committed_) ThrowRunTimeError(kErrWriteFault, path_);
  Flush();
  run_->ledger().AwaitSync();
  if (end_ < old_size_ && ftruncate(fd_.Get(), static_cast<off_t>(end_)) != 0)
    ThrowErrno(errno, IoOp::kWrite, path_);
  run_->Touched(fd_.Get());
  // From here a signal leaves the text to the ledger: the pass is open until the commit below,
  // and settled, put back, by the next pass on the file or the next run in the work directory.
  SetSignalUndo(nullptr);
  run_->ledger().CommitPass(pass_, end_, text_hash_ ? text_hash_->Digest() : std::string());
  run_->NoteDonePass(text_hash_ != nullptr);
  committed_ = true;
}

std::vector<RecoveryResult> RecoverRun(const std::string& journal_path) {
  std::vector<RecoveryResult> results;
  Journal journal;
  bool complete = false;
  std::string refusal;
  if (!ReadJournal(journal_path, &journal, &complete, &refusal)) return results;
  if (!refusal.empty()) return {RecoveryResult{Recovery::kRefused, journal_path, refusal}};
  struct stat dir_st;
  if (complete && stat(journal.OutputDir.c_str(), &dir_st) == 0 && S_ISDIR(dir_st.st_mode) &&
      static_cast<uint64_t>(dir_st.st_dev) == journal.Device &&
      static_cast<uint64_t>(dir_st.st_ino) == journal.Inode) {
    Ledger ledger(journal.OutputDir, true);
    if (ledger.IsOpen()) {
      SettlePassesOfRunsGone(&ledger, journal.OutputDir, ledger.OpenPassesOfRun(journal.Run), true, &results);
    }
  }
  if (unlink(journal_path.c_str()) != 0) ThrowErrno(errno, IoOp::kDelete, journal_path);
  SyncDirectory(DirectoryOf(journal_path));
  return results;
}

UniqueFd LockDirectory(const std::string& path, int64_t wait_ms, bool* busy) {
  *busy = false;
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) return fd;
  // flock cannot wait for a time: tried again every 100 ms; a signal (Ctrl-C) cuts the sleep short.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (!TryLockExclusively(fd.Get(), path)) {
    if ((wait_ms >= 0 && std::chrono::steady_clock::now() >= deadline) || BreakPending()) {
      *busy = true;
      return UniqueFd();
    }
    timespec pause{0, 100'000'000};
    nanosleep(&pause, nullptr);
  }
  return fd;
}

