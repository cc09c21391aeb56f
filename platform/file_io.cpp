#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/run_time_error.h"
#include "platform/signals.h"

namespace {

constexpr size_t kBlockSize = 64 * 1024;
constexpr std::string_view kTempMark = ".qwkx-tmp-";
constexpr size_t kTempSuffixLength = 6;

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

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() < 1 + kTempMark.size() + kTempSuffixLength || name[0] != '.') return false;
  size_t mark = name.size() - kTempSuffixLength - kTempMark.size();
  return name.substr(mark, kTempMark.size()) == kTempMark;
}

// Creates ".NAME.qwkx-tmp-XXXXXX" in `dir`, exclusively and never through a link; the base name is
// shortened when the whole would be longer than a name may be.
int CreateTemporary(const std::string& dir, const std::string& base, std::string* temp_path) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  size_t room = NAME_MAX - 1 - kTempMark.size() - kTempSuffixLength;
  std::string stem = "." + base.substr(0, room) + std::string(kTempMark);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (size_t i = 0; i < kTempSuffixLength; ++i) name += kLetters[pick(random)];
    std::string candidate = (dir == "/" ? "/" : dir + "/") + name;
    int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *temp_path = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Copies the first `count` bytes of `from` to the current end of `to`.
void CopyStart(int from, int to, uint64_t count, const std::string& name) {
  off_t in_offset = 0;
  while (count > 0) {
    ssize_t n = copy_file_range(from, &in_offset, to, nullptr, count, 0);
    if (n > 0) {
      count -= static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) return;  // the old file is shorter than asked
    if (errno == EINTR) continue;
    if (errno != ENOSYS && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP) {
      // A read error of the old file, or a write error of the new one: tell them apart.
      ThrowErrno(errno, errno == EIO ? IoOp::kRead : IoOp::kWrite, name);
    }
    std::string block(kBlockSize, '\0');
    while (count > 0) {
      size_t want = count < block.size() ? static_cast<size_t>(count) : block.size();
      size_t got = ReadFully(from, static_cast<uint64_t>(in_offset), block.data(), want, name);
      if (got == 0) return;
      WriteFully(to, block.data(), got, name);
      in_offset += static_cast<off_t>(got);
      count -= got;
    }
    return;
  }
}

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
  // Non-blocking open, so that a fifo in the way cannot hang the program.
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) ThrowErrno(errno, IoOp::kOpen, path);
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd_);
    fd_ = -1;
    ThrowRunTimeError(kErrAccessDenied, path);
  }
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

uint64_t InputFile::Size() const {
  struct stat st;
  if (fstat(fd_, &st) != 0) ThrowErrno(errno, IoOp::kRead, path_);
  return static_cast<uint64_t>(st.st_size);
}

void InputFile::ReadAt(uint64_t offset, void* buffer, size_t count) {
  if (ReadFully(fd_, offset, static_cast<char*>(buffer), count, path_) != count)
    ThrowRunTimeError(kErrReadPastEnd, path_);
}

bool InputFile::Refill() {
  if (buffer_.empty()) buffer_.resize(kBlockSize);
  for (;;) {
    ssize_t n = read(fd_, buffer_.data(), buffer_.size());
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

ReplacingFile::ReplacingFile(const std::string& path, uint64_t keep) : path_(path), target_(path) {
  struct stat link_st;
  if (lstat(path.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  }
  int old_fd = open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat old_st {};
  if (old_fd >= 0) {
    bool writable = access(target_.c_str(), W_OK) == 0;
    if (fstat(old_fd, &old_st) != 0 || !S_ISREG(old_st.st_mode) || !writable) {
      close(old_fd);
      ThrowRunTimeError(kErrAccessDenied, path);
    }
  } else if (errno == ENOENT) {
    keep = 0;
  } else {
    ThrowErrno(errno, IoOp::kOpen, path);
  }

  fd_ = CreateTemporary(DirectoryOf(target_), BaseNameOf(target_), &temp_path_);
  if (fd_ < 0) {
    int err = errno;
    if (old_fd >= 0) close(old_fd);
    // Creating in a missing directory is DOS's "path not found".
    ThrowRunTimeError(err == ENOENT ? kErrPathNotFound : DosErrorOfErrno(err, IoOp::kOpen), path);
  }
  // Held while we write, so that RemoveStaleTemporaries of another run leaves this one alone.
  flock(fd_, LOCK_EX | LOCK_NB);
  SetSignalRemovePath(temp_path_.c_str());
  try {
    if (old_fd >= 0) {
      // Owner and group where the process may set them (root replacing another user's file;
      // elsewhere the copy stays ours, as any new file would), then the permission bits, which a
      // change of owner may have cleared.
      [[maybe_unused]] int owner_kept = fchown(fd_, old_st.st_uid, old_st.st_gid);
      if (fchmod(fd_, old_st.st_mode & 07777) != 0) ThrowErrno(errno, IoOp::kWrite, path);
      if (keep > 0) CopyStart(old_fd, fd_, keep, path);
      close(old_fd);
      old_fd = -1;
    }
  } catch (...) {
    if (old_fd >= 0) close(old_fd);
    Discard();
    throw;
  }
  buffer_.reserve(kBlockSize);
}

ReplacingFile::~ReplacingFile() {
  if (!committed_) Discard();
}

void ReplacingFile::Discard() {
  SetSignalRemovePath(nullptr);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) unlink(temp_path_.c_str());
  temp_path_.clear();
}

void ReplacingFile::WriteOut(const char* data, size_t count) {
  if (fd_ < 0) ThrowRunTimeError(kErrWriteFault, path_);  // an earlier write failed
  try {
    WriteFully(fd_, data, count, path_);
  } catch (...) {
    Discard();
    throw;
  }
}

void ReplacingFile::Flush() {
  if (buffer_.empty()) return;
  std::string pending;
  pending.swap(buffer_);
  buffer_.reserve(kBlockSize);
  WriteOut(pending.data(), pending.size());
}

void ReplacingFile::Write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBlockSize) {
    Flush();
    if (bytes.size() >= kBlockSize) {
      WriteOut(bytes.data(), bytes.size());
      return;
    }
  }
  buffer_.append(bytes);
}

void ReplacingFile::Commit() {
  Flush();
  if (fd_ < 0) ThrowRunTimeError(kErrWriteFault, path_);
  int err = 0;
  if (fsync(fd_) != 0) err = errno;
  if (close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err == 0 && rename(temp_path_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    Discard();
    ThrowErrno(err, IoOp::kClose, path_);
  }
  committed_ = true;
  SetSignalRemovePath(nullptr);
  // Makes the rename itself durable; the new contents are complete either way, so a directory
  // that cannot be synced (some file systems refuse) is not an error.
  int dir_fd = open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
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

void RemoveStaleTemporaries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (!IsTemporaryName(e->d_name)) continue;
    int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(dirfd(d), e->d_name, 0);
    close(fd);
  }
  closedir(d);
}
