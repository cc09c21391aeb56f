#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/signal_restore.h"

namespace {

volatile sig_atomic_t break_requested = 0;
volatile sig_atomic_t resize_requested = 0;
int wake_pipe[2] = {-1, -1};

// The prepared restore. `restore_ready` is set last and cleared first, so a handler sees either
// a complete state or none; the same goes for the stderr capture.
std::atomic<bool> restore_ready{false};
termios restore_modes;
char restore_bytes[256];
size_t restore_length = 0;
std::atomic<int> saved_stderr_fd{-1};
std::atomic<int> capture_fd{-1};
std::atomic<void (*)()> undo_write{nullptr};

constexpr int kExitSignals[] = {SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct SavedAction {
  int signal;
  struct sigaction action;
};
SavedAction saved[16];
int saved_count = 0;

void WriteOut(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

void Wake() {
  if (wake_pipe[1] < 0) return;
  int saved_errno = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t n = write(wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

void OnBreak(int) {
  break_requested = 1;
  Wake();
}

void OnResize(int) {
  resize_requested = 1;
  Wake();
}

void OnExitSignal(int sig) {
  if (auto undo = undo_write.exchange(nullptr)) undo();
  RestoreTerminalFromSignal();
  _exit(128 + sig);
}

void OnCrash(int sig) {
  RestoreTerminalFromSignal();
  // Re-raise with the old action, but never an ignoring one: the fault would only come back.
  signal(sig, SIG_DFL);
  for (int i = 0; i < saved_count; ++i)
    if (saved[i].signal == sig && saved[i].action.sa_handler != SIG_IGN) sigaction(sig, &saved[i].action, nullptr);
  raise(sig);
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  saved[saved_count].signal = sig;
  sigaction(sig, &action, &saved[saved_count].action);
  ++saved_count;
}

}  // namespace

void SetSignalRestore(const termios* modes, std::string_view reset_bytes) {
  restore_ready = false;
  if (!modes) return;
  restore_modes = *modes;
  restore_length = std::min(reset_bytes.size(), sizeof restore_bytes);
  std::memcpy(restore_bytes, reset_bytes.data(), restore_length);
  restore_ready = true;
}

void SetSignalStderrCapture(int saved_stderr, int capture) {
  saved_stderr_fd = -1;
  capture_fd = capture;
  saved_stderr_fd = saved_stderr;
}

void SetSignalUndo(void (*undo)()) { undo_write = undo; }

void ReleaseCapturedStderr() {
  const int saved = saved_stderr_fd.exchange(-1);
  const int capture = capture_fd.exchange(-1);
  if (saved < 0) return;
  dup2(saved, STDERR_FILENO);
  if (capture < 0 || lseek(capture, 0, SEEK_SET) != 0) return;
  char buffer[512];
  ssize_t n;
  while ((n = read(capture, buffer, sizeof buffer)) > 0) WriteOut(STDERR_FILENO, buffer, static_cast<size_t>(n));
}

void RestoreTerminalFromSignal() {
  if (restore_ready.exchange(false)) {
    WriteOut(STDOUT_FILENO, restore_bytes, restore_length);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &restore_modes);
  }
  ReleaseCapturedStderr();
}

SignalGuard::SignalGuard() {
  if (pipe(wake_pipe) == 0) {
    for (int fd : wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  saved_count = 0;
  Install(SIGINT, OnBreak, SA_RESTART);
  Install(SIGWINCH, OnResize, SA_RESTART);
  Install(SIGXFSZ, SIG_IGN, 0);
  for (int sig : kExitSignals) Install(sig, OnExitSignal, 0);
  // SA_RESETHAND: a second fault inside the handler ends the process at once.
  for (int sig : kCrashSignals) Install(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
}

SignalGuard::~SignalGuard() {
  for (int i = saved_count - 1; i >= 0; --i) sigaction(saved[i].signal, &saved[i].action, nullptr);
  saved_count = 0;
  for (int& fd : wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  break_requested = 0;
  resize_requested = 0;
}

bool TakeBreakRequest() {
  if (!break_requested) return false;
  break_requested = 0;
  return true;
}

bool BreakPending() { return break_requested != 0; }

bool TakeResizeRequest() {
  if (!resize_requested) return false;
  resize_requested = 0;
  return true;
}

int SignalWakeFd() { return wake_pipe[0]; }

void DrainSignalWake() {
  if (wake_pipe[0] < 0) return;
  char buffer[64];
  while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}
