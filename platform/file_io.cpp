#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

namespace {

constexpr size_t kBlockSize = 64 * 1024;
constexpr std::string_view kJournalMagic = "qwkx append journal 1\n";
constexpr size_t kJournalMax = 1 << 20;  // far above any journal qwkx writes
// While a pass appends, the output file carries the absolute path of the pass's journal in this
// extended attribute. Whichever run takes the file next, from any work directory, so finds a pass
// that was killed and puts it back before it appends; and a journal whose file no longer names it
// was dealt with already. File systems without user attributes keep only the journal.
constexpr char kPassMark[] = "user.qwkx.journal";

enum class PassMark { kUnsupported, kAbsent, kPresent };

PassMark ReadPassMark(int fd, std::string* journal_path) {
  char value[PATH_MAX];
  ssize_t n = fgetxattr(fd, kPassMark, value, sizeof value);
  if (n >= 0) {
    journal_path->assign(value, static_cast<size_t>(n));
    return PassMark::kPresent;
  }
  return errno == ENODATA ? PassMark::kAbsent : PassMark::kUnsupported;
}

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

// Removes a journal whose pass stands or was put back, durably where it was removed.
void RemoveJournal(const std::string& journal_path) {
  if (unlink(journal_path.c_str()) == 0) SyncDirectory(DirectoryOf(journal_path));
}

void LockExclusively(int fd, const std::string& name) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) ThrowErrno(errno, IoOp::kOpen, name);
  }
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
// Signal-safe; false when a step failed (the journal must then stay).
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
  fremovexattr(fd, kPassMark);  // a mark left behind is found stale by the next pass
  if (created) {
    struct stat path_st;
    if (stat(path, &path_st) == 0 && SameFile(file_st, path_st) && unlink(path) != 0)
      return false;
  }
  return true;
}

// The append in progress, as an ending signal puts it back (fixed storage: the handler may not
// allocate).
struct SignalUndoRecord {
  int Fd = -1;
  uint64_t Kept = 0;
  const char* Cut = nullptr;
  size_t CutSize = 0;
  bool Created = false;
  char Path[PATH_MAX] = {};
  char JournalPath[PATH_MAX] = {};
};
SignalUndoRecord signal_undo;

bool UndoAppendFromSignal() {
  const SignalUndoRecord& u = signal_undo;
  if (!PutBack(u.Fd, u.Kept, u.Cut, u.CutSize, u.Created, u.Path)) return false;
  unlink(u.JournalPath);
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

void CopyPath(char (&to)[PATH_MAX], const std::string& from, const std::string& name) {
  if (from.size() >= PATH_MAX) ThrowRunTimeError(kErrPathNotFound, name);
  std::memcpy(to, from.c_str(), from.size() + 1);
}

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// A journal: what it records, and which file.
struct Journal {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Kept = 0;  // the size the file is put back to, before the cut bytes
  bool Created = false;
  std::string Path;  // absolute
  std::string Cut;   // the bytes the pass cut from the end
};

// The line that ends a journal: the FNV-1a hash of all before it, in hex.
constexpr size_t kHashLineSize = 18;  // "\n" + 16 hex digits + "\n"
std::string HashLine(std::string_view body) {
  char hash[kHashLineSize + 1];
  std::snprintf(hash, sizeof hash, "\n%016llx\n", static_cast<unsigned long long>(Fnv1a(body)));
  return hash;
}

// The magic line, "DEVICE INODE KEPT CREATED PATH-LENGTH CUT-LENGTH", the path, the cut bytes, and
// the hash line: a journal whose writing was cut short never matches.
std::string JournalBytes(const Journal& j) {
  std::string body(kJournalMagic);
  for (uint64_t n : {j.Device, j.Inode, j.Kept, uint64_t{j.Created}, uint64_t{j.Path.size()},
                     uint64_t{j.Cut.size()}})
    body += std::to_string(n) + " ";
  body.back() = '\n';
  body += j.Path + j.Cut;
  return body + HashLine(body);
}

bool ParseJournal(std::string_view bytes, Journal* j) {
  if (bytes.size() < kJournalMagic.size() + kHashLineSize || !bytes.starts_with(kJournalMagic))
    return false;
  std::string_view body = bytes.substr(0, bytes.size() - kHashLineSize);
  if (bytes.substr(body.size()) != HashLine(body)) return false;
  const char* at = body.data() + kJournalMagic.size();
  const char* end = body.data() + body.size();
  uint64_t fields[6];
  for (uint64_t& field : fields) {
    auto [next, error] = std::from_chars(at, end, field);
    if (error != std::errc() || next == end) return false;
    at = next + 1;
  }
  uint64_t left = static_cast<uint64_t>(end - at);
  if (fields[3] > 1 || fields[4] > left || fields[5] != left - fields[4]) return false;
  j->Device = fields[0];
  j->Inode = fields[1];
  j->Kept = fields[2];
  j->Created = fields[3] == 1;
  j->Path.assign(at, fields[4]);
  j->Cut.assign(at + fields[4], fields[5]);
  return true;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) ThrowErrno(errno, IoOp::kOpen, path);
  return std::string(cwd) + "/" + path;
}

// Reads the journal at `journal_path`: false when there is none. *complete is false for one whose
// writing was cut short (the file was never touched then) or that is not a journal.
bool ReadJournal(const std::string& journal_path, Journal* journal, bool* complete) {
  UniqueFd in(open(journal_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in.IsOpen()) {
    if (errno == ENOENT) return false;
    ThrowErrno(errno, IoOp::kOpen, journal_path);
  }
  std::string bytes(kJournalMax + 1, '\0');
  bytes.resize(ReadFully(in.Get(), 0, bytes.data(), bytes.size(), journal_path));
  *complete = ParseJournal(bytes, journal);
  return true;
}

// Puts back the pass that `journal` (at the absolute `journal_path`) records on the file open as
// `fd`, whose lock the caller holds: when it is still the journal's file, at least as long as the
// pass found it, and, where the file system keeps the pass mark, still marked by that pass (no
// mark, or another pass's: another run has put it back already).
Recovery PutBackLocked(int fd, const Journal& journal, const std::string& journal_path) {
  struct stat file_st, path_st;
  if (fstat(fd, &file_st) != 0 || stat(journal.Path.c_str(), &path_st) != 0 ||
      !SameFile(file_st, path_st) || static_cast<uint64_t>(file_st.st_dev) != journal.Device ||
      static_cast<uint64_t>(file_st.st_ino) != journal.Inode ||
      static_cast<uint64_t>(file_st.st_size) < journal.Kept)
    return Recovery::kChanged;
  std::string marked;
  PassMark mark = ReadPassMark(fd, &marked);
  if (mark == PassMark::kAbsent || (mark == PassMark::kPresent && marked != journal_path))
    return Recovery::kNone;
  if (!PutBack(fd, journal.Kept, journal.Cut.data(), journal.Cut.size(), journal.Created,
               journal.Path.c_str()))
    ThrowErrno(errno, IoOp::kWrite, journal.Path);
  return Recovery::kPutBack;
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
  if (buffer_.empty()) buffer_.resize(kBlockSize);
  for (;;) {
    ssize_t n = read(fd_.Get(), buffer_.data(), buffer_.size());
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
    std::memcpy(out + done, buffer_.data() + buffer_pos_, take);
    buffer_pos_ += take;
    done += take;
  }
  return done;
}

int InputFile::ReadByte() {
  if (buffer_pos_ == buffer_end_ && !Refill()) return -1;
  return static_cast<unsigned char>(buffer_[buffer_pos_++]);
}

AppendingFile::AppendingFile(const std::string& path, const std::string& journal_path)
    : path_(path), journal_path_(journal_path) {
  // Until the lock is ours and `path` names the locked file: a run that held it may have removed
  // the file it had created, and another may have created it anew.
  std::string marked_seen;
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
    if (stat(path.c_str(), &path_st) != 0 || !SameFile(file_st, path_st) ||
        fstat(fd_.Get(), &file_st) != 0)
      continue;
    std::string marked;
    if (ReadPassMark(fd_.Get(), &marked) == PassMark::kPresent) {
      // A pass that was killed while it appended, from this or another work directory: its lock
      // is ours now, so it is put back before this pass begins. Then the file is taken anew, as
      // the put back pass may have removed it.
      if (marked_seen == marked) ThrowRunTimeError(kErrAccessDenied, path);  // the mark stays
      marked_seen = marked;
      PutBackMarkedPass(marked);
      continue;
    }
    old_size_ = static_cast<uint64_t>(file_st.st_size);
    break;
  }
  buffer_.reserve(kBlockSize);
}

void AppendingFile::PutBackMarkedPass(const std::string& journal_path) {
  Journal journal;
  bool complete = false;
  Recovery outcome = Recovery::kChanged;
  if (ReadJournal(journal_path, &journal, &complete) && complete)
    outcome = PutBackLocked(fd_.Get(), journal, journal_path);
  if (outcome == Recovery::kPutBack) {
    recovered_ = RecoveryResult{Recovery::kPutBack, journal.Path};
    // Its own work directory's next run finds the mark gone and leaves the file alone.
    RemoveJournal(journal_path);
  } else {
    fremovexattr(fd_.Get(), kPassMark);  // stale: its journal is gone or names another file
  }
}

AppendingFile::~AppendingFile() {
  if (!begun_ || committed_) return;
  SetSignalUndo(nullptr);
  const SignalUndoRecord& u = signal_undo;
  // A file that cannot be put back keeps its journal: the next run tries again.
  if (PutBack(u.Fd, u.Kept, u.Cut, u.CutSize, u.Created, u.Path)) RemoveJournal(journal_path_);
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
  Journal journal;
  journal.Device = static_cast<uint64_t>(st.st_dev);
  journal.Inode = static_cast<uint64_t>(st.st_ino);
  journal.Kept = old_size_ - std::min(cut, old_size_);
  journal.Created = created_;
  journal.Path = AbsolutePath(created_path_.empty() ? path_ : created_path_);
  journal.Cut = ReadTail(static_cast<size_t>(old_size_ - journal.Kept));

  SignalUndoRecord& u = signal_undo;
  CopyPath(u.Path, journal.Path, path_);
  CopyPath(u.JournalPath, journal_path_, journal_path_);
  std::string bytes = JournalBytes(journal);
  cut_ = std::move(journal.Cut);
  {
    UniqueFd out(
        open(journal_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.IsOpen()) ThrowErrno(errno, IoOp::kOpen, journal_path_);
    try {
      WriteFully(out.Get(), bytes.data(), bytes.size(), journal_path_);
      if (fsync(out.Get()) != 0) ThrowErrno(errno, IoOp::kClose, journal_path_);
      if (int err = out.Close()) ThrowErrno(err, IoOp::kClose, journal_path_);
      if (int err = SyncDirectory(DirectoryOf(journal_path_)))
        ThrowErrno(err, IoOp::kClose, journal_path_);
      const std::string marked = AbsolutePath(journal_path_);
      if (fsetxattr(fd_.Get(), kPassMark, marked.data(), marked.size(), 0) != 0 &&
          errno != ENOTSUP && errno != EPERM)
        ThrowErrno(errno, IoOp::kWrite, path_);
      if (fsync(fd_.Get()) != 0) ThrowErrno(errno, IoOp::kWrite, path_);
    } catch (...) {
      unlink(journal_path_.c_str());  // the file is untouched: nothing to recover
      throw;
    }
  }
  u.Fd = fd_.Get();
  u.Kept = journal.Kept;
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
  if (lseek(fd_.Get(), static_cast<off_t>(journal.Kept), SEEK_SET) < 0)
    ThrowErrno(errno, IoOp::kWrite, path_);
}

void AppendingFile::Flush() {
  if (buffer_.empty()) return;
  std::string pending;
  pending.swap(buffer_);
  buffer_.reserve(kBlockSize);
  WriteFully(fd_.Get(), pending.data(), pending.size(), path_);
}

void AppendingFile::Write(std::string_view bytes) {
  if (!begun_) ThrowRunTimeError(kErrWriteFault, path_);
  if (buffer_.size() + bytes.size() > kBlockSize) {
    Flush();
    if (bytes.size() >= kBlockSize) {
      WriteFully(fd_.Get(), bytes.data(), bytes.size(), path_);
      return;
    }
  }
  buffer_.append(bytes);
}

void AppendingFile::Commit() {
  if (!begun_ || committed_) ThrowRunTimeError(kErrWriteFault, path_);
  Flush();
  const off_t end = lseek(fd_.Get(), 0, SEEK_CUR);
  if (end < 0) ThrowErrno(errno, IoOp::kWrite, path_);
  if (static_cast<uint64_t>(end) < old_size_ && ftruncate(fd_.Get(), end) != 0)
    ThrowErrno(errno, IoOp::kWrite, path_);
  if (fsync(fd_.Get()) != 0) ThrowErrno(errno, IoOp::kClose, path_);
  SetSignalUndo(nullptr);
  committed_ = true;
  // Once the mark or the journal is gone the pass stands. The mark goes first: a journal that a
  // crash brought back finds no mark and leaves the file alone, and a mark without its journal
  // is stale. The journal's removal is made durable (as far as the file system allows).
  fremovexattr(fd_.Get(), kPassMark);
  RemoveJournal(journal_path_);
}

RecoveryResult RecoverAppend(const std::string& journal_path) {
  RecoveryResult result;
  Journal journal;
  bool complete = false;
  if (!ReadJournal(journal_path, &journal, &complete)) return result;
  if (complete) {
    result.Path = journal.Path;
    result.Outcome = Recovery::kChanged;
    UniqueFd fd(open(journal.Path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen() && errno != ENOENT) ThrowErrno(errno, IoOp::kOpen, journal.Path);
    struct stat file_st;
    if (fd.IsOpen() && fstat(fd.Get(), &file_st) == 0 && S_ISREG(file_st.st_mode)) {
      LockExclusively(fd.Get(), journal.Path);
      result.Outcome = PutBackLocked(fd.Get(), journal, AbsolutePath(journal_path));
    }
  }
  if (unlink(journal_path.c_str()) != 0) ThrowErrno(errno, IoOp::kDelete, journal_path);
  SyncDirectory(DirectoryOf(journal_path));
  return result;
}

UniqueFd LockDirectory(const std::string& path, int64_t wait_ms, bool* busy) {
  *busy = false;
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) return fd;
  // flock cannot wait for a time: tried again every 100 ms; a signal (Ctrl-C) cuts the sleep short.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) ThrowErrno(errno, IoOp::kOpen, path);
    if ((wait_ms >= 0 && std::chrono::steady_clock::now() >= deadline) || BreakPending()) {
      *busy = true;
      return UniqueFd();
    }
    timespec pause{0, 100'000'000};
    nanosleep(&pause, nullptr);
  }
  return fd;
}

void WriteFully(int fd, const char* data, size_t count, const std::string& name) {
  while (count > 0) {
    ssize_t n = write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, IoOp::kWrite, name);
    }
    if (n == 0) ThrowRunTimeError(kErrWriteFault, name);
    data += n;
    count -= static_cast<size_t>(n);
  }
}
