#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/run_time_error.h"
#include "platform/signals.h"

namespace {

constexpr size_t kBlockSize = 64 * 1024;
constexpr std::string_view kJournalMagic = "qwkx append journal 1\n";
constexpr size_t kJournalMax = 1 << 20;  // far above any journal qwkx writes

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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Puts the file open as `fd` back to its first `kept` bytes followed by `cut`; when the pass
// created it, it is emptied and `path` removed if it still names it. Signal-safe; false when a
// step failed (the journal must then stay).
bool PutBack(int fd, uint64_t kept, const char* cut, size_t cut_size, bool created,
             const char* path) {
  if (ftruncate(fd, static_cast<off_t>(kept)) != 0) return false;
  for (size_t done = 0; done < cut_size;) {
    ssize_t n = pwrite(fd, cut + done, cut_size - done, static_cast<off_t>(kept + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return false;
  if (created) {
    struct stat file_st, path_st;
    if (fstat(fd, &file_st) == 0 && stat(path, &path_st) == 0 && SameFile(file_st, path_st) &&
        unlink(path) != 0)
      return false;
  }
  return true;
}

// The append in progress, as SIGTERM and SIGHUP put it back (fixed storage: the handler may not
// allocate).
struct SignalUndoRecord {
  int fd = -1;
  uint64_t kept = 0;
  const char* cut = nullptr;
  size_t cut_size = 0;
  bool created = false;
  char path[PATH_MAX] = {};
  char journal[PATH_MAX] = {};
};
SignalUndoRecord signal_undo;

void UndoAppendFromSignal() {
  const SignalUndoRecord& u = signal_undo;
  if (PutBack(u.fd, u.kept, u.cut, u.cut_size, u.created, u.path)) unlink(u.journal);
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
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t kept = 0;  // the size the file is put back to, before the cut bytes
  bool created = false;
  std::string path;  // absolute
  std::string cut;   // the bytes the pass cut from the end
};

// The magic line, "DEVICE INODE KEPT CREATED PATH-LENGTH CUT-LENGTH", the path, the cut bytes, and
// the FNV-1a hash of all before it in hex: a journal whose writing was cut short never matches.
std::string JournalBytes(const Journal& j) {
  std::string body(kJournalMagic);
  for (uint64_t n : {j.device, j.inode, j.kept, uint64_t{j.created}, uint64_t{j.path.size()},
                     uint64_t{j.cut.size()}})
    body += std::to_string(n) + " ";
  body.back() = '\n';
  body += j.path + j.cut;
  char hash[24];
  std::snprintf(hash, sizeof hash, "\n%016llx\n", static_cast<unsigned long long>(Fnv1a(body)));
  return body + hash;
}

bool ParseJournal(std::string_view bytes, Journal* j) {
  if (bytes.size() < kJournalMagic.size() + 18 || !bytes.starts_with(kJournalMagic)) return false;
  std::string_view body = bytes.substr(0, bytes.size() - 18);
  char hash[24];
  std::snprintf(hash, sizeof hash, "\n%016llx\n", static_cast<unsigned long long>(Fnv1a(body)));
  if (bytes.substr(body.size()) != hash) return false;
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
  j->device = fields[0];
  j->inode = fields[1];
  j->kept = fields[2];
  j->created = fields[3] == 1;
  j->path.assign(at, fields[4]);
  j->cut.assign(at + fields[4], fields[5]);
  return true;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) ThrowErrno(errno, IoOp::kOpen, path);
  return std::string(cwd) + "/" + path;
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
  for (;;) {
    fd_.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666));
    created_ = fd_.IsOpen();
    if (!created_) {
      if (errno == ENOENT) ThrowRunTimeError(kErrPathNotFound, path);  // no such directory
      if (errno != EEXIST) ThrowErrno(errno, IoOp::kOpen, path);
      fd_.Reset(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
      if (!fd_.IsOpen() && errno == ENOENT) {
        struct stat link_st;
        if (lstat(path.c_str(), &link_st) != 0 || !S_ISLNK(link_st.st_mode))
          continue;  // just removed
        // A symbolic link to a file that does not exist yet: the file is made where it points.
        fd_.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
      }
      if (!fd_.IsOpen()) ThrowErrno(errno, IoOp::kOpen, path);
    }
    struct stat file_st, path_st;
    if (fstat(fd_.Get(), &file_st) != 0 || !S_ISREG(file_st.st_mode))
      ThrowRunTimeError(kErrAccessDenied, path);
    LockExclusively(fd_.Get(), path);
    if (stat(path.c_str(), &path_st) == 0 && SameFile(file_st, path_st) &&
        fstat(fd_.Get(), &file_st) == 0) {
      old_size_ = static_cast<uint64_t>(file_st.st_size);
      break;
    }
  }
  buffer_.reserve(kBlockSize);
}

AppendingFile::~AppendingFile() {
  if (!begun_ || committed_) return;
  SetSignalUndo(nullptr);
  const SignalUndoRecord& u = signal_undo;
  // A file that cannot be put back keeps its journal: the next run tries again.
  if (PutBack(u.fd, u.kept, u.cut, u.cut_size, u.created, u.path) &&
      unlink(journal_path_.c_str()) == 0)
    SyncDirectory(DirectoryOf(journal_path_));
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
  journal.device = static_cast<uint64_t>(st.st_dev);
  journal.inode = static_cast<uint64_t>(st.st_ino);
  journal.kept = old_size_ - std::min(cut, old_size_);
  journal.created = created_;
  journal.path = AbsolutePath(path_);
  journal.cut = ReadTail(static_cast<size_t>(old_size_ - journal.kept));

  SignalUndoRecord& u = signal_undo;
  CopyPath(u.path, journal.path, path_);
  CopyPath(u.journal, journal_path_, journal_path_);
  std::string bytes = JournalBytes(journal);
  cut_ = std::move(journal.cut);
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
    } catch (...) {
      unlink(journal_path_.c_str());  // the file is untouched: nothing to recover
      throw;
    }
  }
  u.fd = fd_.Get();
  u.kept = journal.kept;
  u.cut = cut_.data();
  u.cut_size = cut_.size();
  u.created = created_;
  begun_ = true;
  SetSignalUndo(UndoAppendFromSignal);
  if (ftruncate(fd_.Get(), static_cast<off_t>(journal.kept)) != 0)
    ThrowErrno(errno, IoOp::kWrite, path_);
  if (lseek(fd_.Get(), static_cast<off_t>(journal.kept), SEEK_SET) < 0)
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
  if (fsync(fd_.Get()) != 0) ThrowErrno(errno, IoOp::kClose, path_);
  SetSignalUndo(nullptr);
  committed_ = true;
  // Once the journal is gone the pass stands; a journal that a crash brought back would undo it,
  // so its removal is made durable too (as far as the file system allows).
  if (unlink(journal_path_.c_str()) == 0) SyncDirectory(DirectoryOf(journal_path_));
}

RecoveryResult RecoverAppend(const std::string& journal_path) {
  RecoveryResult result;
  std::string bytes;
  {
    UniqueFd in(open(journal_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.IsOpen()) {
      if (errno == ENOENT) return result;
      ThrowErrno(errno, IoOp::kOpen, journal_path);
    }
    bytes.resize(kJournalMax + 1);
    bytes.resize(ReadFully(in.Get(), 0, bytes.data(), bytes.size(), journal_path));
  }
  Journal journal;
  if (ParseJournal(bytes, &journal)) {
    result.Path = journal.path;
    result.Outcome = Recovery::kChanged;
    UniqueFd fd(open(journal.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen() && errno != ENOENT) ThrowErrno(errno, IoOp::kOpen, journal.path);
    struct stat file_st, path_st;
    if (fd.IsOpen() && fstat(fd.Get(), &file_st) == 0 && S_ISREG(file_st.st_mode)) {
      LockExclusively(fd.Get(), journal.path);
      if (fstat(fd.Get(), &file_st) == 0 && stat(journal.path.c_str(), &path_st) == 0 &&
          SameFile(file_st, path_st) && static_cast<uint64_t>(file_st.st_dev) == journal.device &&
          static_cast<uint64_t>(file_st.st_ino) == journal.inode &&
          static_cast<uint64_t>(file_st.st_size) >= journal.kept) {
        if (!PutBack(fd.Get(), journal.kept, journal.cut.data(), journal.cut.size(),
                     journal.created, journal.path.c_str()))
          ThrowErrno(errno, IoOp::kWrite, journal.path);
        result.Outcome = Recovery::kPutBack;
      }
    }
  }
  if (unlink(journal_path.c_str()) != 0) ThrowErrno(errno, IoOp::kDelete, journal_path);
  SyncDirectory(DirectoryOf(journal_path));
  return result;
}

UniqueFd LockDirectory(const std::string& path, bool* busy) {
  *busy = false;
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) return fd;
  while (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) ThrowErrno(errno, IoOp::kOpen, path);
    *busy = true;
    return UniqueFd();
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
