#include "platform/private_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/run_time_error.h"
#include "platform/signals.h"

namespace {

// The directory's path for the signal handler, which may not allocate.
char signal_path[PATH_MAX];

// Removes the files of the directory `path` and then the directory, with system calls only, so a
// signal handler may call it (getdents64 instead of readdir, which allocates).
void RemoveDirectory(const char* path) {
  int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (dir >= 0) {
    alignas(8) char entries[4096];
    long size;
    while ((size = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0) {
      for (long at = 0; at < size;) {
        auto* entry = reinterpret_cast<dirent64*>(entries + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) unlinkat(dir, name, 0);
      }
    }
    close(dir);
  }
  rmdir(path);
}

void RemoveFromSignal() { RemoveDirectory(signal_path); }

}  // namespace

PrivateDir::PrivateDir() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qwkx-XXXXXX";
  if (pattern.size() >= sizeof signal_path) ThrowRunTimeError(kErrPathNotFound, pattern);
  if (mkdtemp(pattern.data()) == nullptr) ThrowErrno(errno, IoOp::kOpen, pattern);
  path_ = pattern + "/";
  std::memcpy(signal_path, pattern.c_str(), pattern.size() + 1);
  SetSignalCleanup(RemoveFromSignal);
}

PrivateDir::~PrivateDir() {
  SetSignalCleanup(nullptr);
  RemoveDirectory(signal_path);
}
