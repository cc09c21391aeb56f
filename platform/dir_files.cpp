/*
 * Wraps the POSIX calls that put whole files into directories, and turns their failures into
 * exceptions through ThrowErrno. To make a new file last, WriteNewFileDurably syncs its bytes and
 * SyncDirectoryOf must then sync the directory that holds its name; a RenameFile needs that
 * directory sync as well. The functions share no state: a directory lock lives in the descriptor
 * handed back.
 */
#include "platform/dir_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/run_time_error.h"
#include "platform/write_fully.h"

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return;
  // Kept because the stat below may overwrite errno.
  int err = errno;
  struct stat st {};
  if (err == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  ThrowErrno(err == EEXIST ? EACCES : err, IoOp::kOpen, path);
}

std::vector<std::string> RegularFileNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) ThrowErrno(errno, IoOp::kOpen, dir);
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool regular = entry->d_type == DT_REG;
    // Some file systems do not report the type, so the entry is looked up through the open
    // directory; one that is gone by then counts as not regular.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      regular = fstatat(dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.push_back(std::move(name));
  }
  closedir(d);
  return names;
}

void WriteNewFileDurably(const std::string& path, std::string_view bytes) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.IsOpen()) ThrowErrno(errno, IoOp::kOpen, path);
  WriteFully(fd.Get(), bytes.data(), bytes.size(), path);
  if (fsync(fd.Get()) != 0) ThrowErrno(errno, IoOp::kWrite, path);
  // Closed here rather than by the destructor, so that an error from the close is reported.
  if (int err = fd.Close(); err != 0) ThrowErrno(err, IoOp::kClose, path);
}

void RenameFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) ThrowErrno(errno, IoOp::kWrite, to);
}

void SyncDirectoryOf(const std::string& dir) {
  UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) ThrowErrno(errno, IoOp::kOpen, dir);
  if (fsync(fd.Get()) != 0 && errno != EINVAL) ThrowErrno(errno, IoOp::kWrite, dir);
}

void RemoveFileIfThere(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, IoOp::kDelete, path);
}

UniqueFd WaitForDirectoryLock(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) ThrowErrno(errno, IoOp::kOpen, path);
  while (flock(fd.Get(), LOCK_EX) != 0) {
    // A signal only interrupts the wait, which then starts again.
    if (errno != EINTR) ThrowErrno(errno, IoOp::kOpen, path);
  }
  return fd;
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // The size passed spares the last zero byte, so a name cut short is still terminated.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

std::string UniqueDeliveryPart() {
  timeval now {};
  gettimeofday(&now, nullptr);
  // Widened to 64 bits before the multiplication: 1700000000 s and 25 us give M1700000000000025.
  return "M" + std::to_string(static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec) + "P" +
         std::to_string(getpid());
}
