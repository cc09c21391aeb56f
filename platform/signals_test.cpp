#include "platform/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/signal_restore.h"
#include "tests/support/temp_dir.h"

namespace {

bool WakeReadable() {
  pollfd fd{SignalWakeFd(), POLLIN, 0};
  return poll(&fd, 1, 0) == 1;
}

TEST(SignalGuard, CtrlCAndResizeSetTheirFlagsOnceAndWakeTheWait) {
  SignalGuard guard;
  ASSERT_GE(SignalWakeFd(), 0);
  EXPECT_FALSE(TakeBreakRequest());
  raise(SIGINT);
  EXPECT_TRUE(WakeReadable());
  EXPECT_TRUE(TakeBreakRequest());
  EXPECT_FALSE(TakeBreakRequest());
  DrainSignalWake();
  EXPECT_FALSE(WakeReadable());
  raise(SIGWINCH);
  EXPECT_TRUE(WakeReadable());
  EXPECT_TRUE(TakeResizeRequest());
  EXPECT_FALSE(TakeResizeRequest());
  EXPECT_FALSE(TakeBreakRequest());
}

TEST(SignalGuard, FileSizeSignalIsIgnoredAndOldHandlersComeBack) {
  struct sigaction before;
  sigaction(SIGINT, nullptr, &before);
  {
    SignalGuard guard;
    raise(SIGXFSZ);  // would end the process with its default action
    struct sigaction during;
    sigaction(SIGINT, nullptr, &during);
    EXPECT_NE(before.sa_handler, during.sa_handler);
  }
  struct sigaction after;
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(before.sa_handler, after.sa_handler);
  EXPECT_EQ(-1, SignalWakeFd());
}

// Runs `signal` in a child whose stdout is `file`, with the restore bytes prepared.
void RaiseWithRestore(int signal, const std::string& file) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, STDOUT_FILENO);
  SignalGuard guard;
  termios modes{};
  SetSignalRestore(&modes, "\x1b[?1003l-reset-", &modes, "-resume-");
  raise(signal);
}

// Every signal whose default action ends the process, as the shell shows its end: 128 + n.
TEST(SignalGuardDeathTest, EndingSignalsRestoreTheTerminalAndExitWith128PlusSignal) {
  TempDir dir;
  const int kEnding[] = {SIGTERM, SIGHUP,   SIGQUIT, SIGUSR1, SIGUSR2,      SIGPIPE,     SIGALRM,
                         SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,  SIGRTMIN + 1, SIGRTMAX};
  for (int signal : kEnding) {
    EXPECT_EXIT(RaiseWithRestore(signal, dir.File("out")), ::testing::ExitedWithCode(128 + signal), "") << signal;
    EXPECT_EQ("\x1b[?1003l-reset-", ReadFileBytes(dir.File("out"))) << signal;
  }
}

// main's guard: an ending signal after the guard (while the last lines are written) still ends
// with 128 + n and restores the terminal.
TEST(SignalGuardDeathTest, HandlersForTheProcessStayAfterTheGuard) {
  TempDir dir;
  auto raise_after_guard = [&] {
    int fd = open(dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    { SignalGuard guard(SignalGuard::kForTheProcess); }
    termios modes{};
    SetSignalRestore(&modes, "-reset-", &modes, "-resume-");
    raise(SIGTERM);
  };
  EXPECT_EXIT(raise_after_guard(), ::testing::ExitedWithCode(128 + SIGTERM), "");
  EXPECT_EQ("-reset-", ReadFileBytes(dir.File("out")));
}

// SIGABRT, as std::terminate raises it (the sanitizers take SIGSEGV over for their own report).
TEST(SignalGuardDeathTest, CrashRestoresTheTerminalThenDiesOfTheSignal) {
  TempDir dir;
  EXPECT_EXIT(RaiseWithRestore(SIGABRT, dir.File("out")), ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EQ("\x1b[?1003l-reset-", ReadFileBytes(dir.File("out")));
}

bool UndoThatWorks() { return true; }
bool UndoThatFails() { return false; }

// The line an ending signal leaves on stderr: the signal's name and what its undo did.
TEST(SignalGuardDeathTest, TheEndingSignalAndWhatWasPutBackAreSaid) {
  const struct {
    int signal;
    bool (*undo)();
    std::string line;  // a regular expression
  } kCases[] = {
      {SIGTERM, nullptr, "qwkx: ended by SIGTERM; nothing to put back\n"},
      {SIGHUP, UndoThatWorks, "qwkx: ended by SIGHUP; out put back\n"},
      {SIGPIPE, UndoThatFails, "qwkx: ended by SIGPIPE; out not put back\n"},
      {SIGRTMIN, nullptr, "qwkx: ended by SIGRTMIN; nothing to put back\n"},
      {SIGRTMIN + 12, UndoThatWorks, "qwkx: ended by SIGRTMIN\\+12; out put back\n"},
      {SIGTRAP, UndoThatWorks, "qwkx: ended by SIGTRAP; out put back\n"},
  };
  for (const auto& c : kCases) {
    auto raise_with_undo = [&] {
      SignalGuard guard;
      SetSignalUndo(c.undo, "out put back", "out not put back");
      raise(c.signal);
    };
    if (c.signal == SIGTRAP) {
      EXPECT_EXIT(raise_with_undo(), ::testing::KilledBySignal(c.signal), "^" + c.line + "$");
    } else {
      EXPECT_EXIT(raise_with_undo(), ::testing::ExitedWithCode(128 + c.signal), "^" + c.line + "$");
    }
  }
}

// Modes that cannot be put back (here stdin is no terminal) are said on stderr, with the fix.
TEST(SignalGuardDeathTest, ModesThatCannotBePutBackAreReported) {
  TempDir dir;
  auto raise_without_terminal = [&] {
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    RaiseWithRestore(SIGTERM, dir.File("out"));
  };
  EXPECT_EXIT(raise_without_terminal(), ::testing::ExitedWithCode(128 + SIGTERM),
              "qwkx: cannot restore the terminal's modes; `stty sane` puts them back");
  EXPECT_EQ("\x1b[?1003l-reset-", ReadFileBytes(dir.File("out")));
}

TEST(SignalGuardDeathTest, ClearedRestoreWritesNothing) {
  TempDir dir;
  auto raise_cleared = [&] {
    int fd = open(dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    SignalGuard guard;
    termios modes{};
    SetSignalRestore(&modes, "bytes", &modes, "again");
    SetSignalRestore(nullptr, {}, nullptr, {});
    raise(SIGTERM);
  };
  EXPECT_EXIT(raise_cleared(), ::testing::ExitedWithCode(128 + SIGTERM), "");
  EXPECT_EQ("", ReadFileBytes(dir.File("out")));
}

}  // namespace
