/*
 * Changes resource limits or user rights around a piece of test code. The two guards alter only
 * the soft limit, which a process may raise again up to the hard one. Limits pass to child
 * processes, so a guard has to exist before the program it should affect is started.
 */
#include "tests/support/process_helpers.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  old_handler = reinterpret_cast<void*>(signal(SIGXFSZ, SIG_IGN));
  rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  old_soft = limit.rlim_cur;
  limit.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = old_soft;
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, reinterpret_cast<sighandler_t>(old_handler));
}

NoCoreDumps::NoCoreDumps() {
  rlimit limit;
  getrlimit(RLIMIT_CORE, &limit);
  old_soft = limit.rlim_cur;
  limit.rlim_cur = 0;
  setrlimit(RLIMIT_CORE, &limit);
}

NoCoreDumps::~NoCoreDumps() {
  rlimit limit;
  getrlimit(RLIMIT_CORE, &limit);
  limit.rlim_cur = old_soft;
  setrlimit(RLIMIT_CORE, &limit);
}

bool RunAsOrdinaryUser(const std::function<void()>& body) {
  if (geteuid() != 0) {
    body();
    return !::testing::Test::HasFailure();
  }
  // Otherwise output still buffered would be written by both parent and child.
  fflush(nullptr);
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // setuid comes last, since it gives up the right to make the other two calls.
    bool dropped = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
    if (!dropped) _exit(2);
    body();
    // _exit does not flush stdio, so failure messages would be lost.
    fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
