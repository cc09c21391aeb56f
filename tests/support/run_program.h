// tests/support/run_program.h: runs a program (qwkx) as the end-to-end tests need it: in a chosen
// directory, stdin from /dev/null (no terminal, so plain mode), stdout and stderr captured.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

struct ProgramResult {
  int exit_code = -1;  // 128 + n when ended by signal n
  std::string out;
  std::string err;
};

// A started program; Wait collects it. The destructor kills and collects one that still runs.
struct RunningProgram {
  RunningProgram(const std::vector<std::string>& argv, const std::string& cwd);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  // True once the program has a handler for `signal` (its SignalGuard is in place).
  bool Catches(int signal) const;
  void Signal(int signal) const;
  ProgramResult Wait();

  pid_t pid = -1;
  TempDir capture_dir;  // the program's stdout and stderr, as "out" and "err"
};

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd);

// Waits until the file `path` holds more than `size` bytes (a running program is writing it);
// false when it did not within 60 seconds.
bool WaitForFileLargerThan(const std::string& path, uintmax_t size);
