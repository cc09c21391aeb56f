// tests/support/process_helpers.h: process-wide conditions for one test.
#pragma once

#include <cstdint>
#include <functional>

// Lowers the soft file-size limit (RLIMIT_FSIZE) with SIGXFSZ ignored, so that a write past the
// limit fails with EFBIG instead of killing the test; both are put back on destruction.
struct FileSizeLimit {
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  uint64_t old_soft;
  void* old_handler;
};

// No core dumps (RLIMIT_CORE 0) for the programs a test starts; put back on destruction.
struct NoCoreDumps {
  NoCoreDumps();
  ~NoCoreDumps();
  NoCoreDumps(const NoCoreDumps&) = delete;
  NoCoreDumps& operator=(const NoCoreDumps&) = delete;
  uint64_t old_soft;
};

// Runs `body` where permission bits hold: as it is for an ordinary user, and in a child process
// under the user "nobody" (65534) when the tests run as root, who may write every file. Returns
// true when `body` added no test failure. Files that `body` touches must be reachable for nobody.
bool RunAsOrdinaryUser(const std::function<void()>& body);
