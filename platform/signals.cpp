#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/signal_restore.h"
#include "platform/unique_fd.h"

namespace {

// Read by the thread that decompresses ahead too (platform/unpack.cpp): an atomic, lock-free.
std::atomic<int> break_requested{0};
static_assert(std::atomic<int>::is_always_lock_free);
volatile sig_atomic_t resize_requested = 0;
volatile sig_atomic_t continue_requested = 0;
UniqueFd wake_read, wake_write;

// What the ending signals undo before the process ends, and the ends of their line
// (SetSignalUndo). The texts are written before the function is set, and read only once it is.
std::atomic<bool (*)()> undo_write{nullptr};
constexpr size_t kUndoTextMax = 512;
char undo_done[kUndoTextMax];
char undo_failed[kUndoTextMax];

void CopyUndoText(char (&to)[kUndoTextMax], std::string_view text) {
  size_t size = std::min(text.size(), kUndoTextMax - 1);
  std::memcpy(to, text.data(), size);
  to[size] = '\0';
}
// What they clean up after it (SetSignalCleanup).
std::atomic<void (*)()> cleanup{nullptr};

// Signals whose default action ends the process without a core dump (SIGQUIT and SIGXCPU dump
// one, but are asked for on purpose, not faults); the real-time signals are added at install.
constexpr int kExitSignals[] = {SIGTERM, SIGHUP,   SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,  SIGPWR,
#ifdef SIGSTKFLT
                                SIGSTKFLT,
#endif
};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

struct SavedAction {
  int Signal;
  struct sigaction Action;
};
// Sized at install, before any handler can read it.
std::vector<SavedAction> saved;

void Wake() {
  if (!wake_write.IsOpen()) return;
  const int saved_errno = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t n = write(wake_write.Get(), &byte, 1);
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

// The signal's name as kill -l gives it, with "SIG" in front; the real-time ones as SIGRTMIN+n.
struct SignalName {
  int Signal;
  const char* Name;
};
constexpr SignalName kSignalNames[] = {
    {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},     {SIGUSR1, "SIGUSR1"},
    {SIGUSR2, "SIGUSR2"}, {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"},     {SIGVTALRM, "SIGVTALRM"},
    {SIGPROF, "SIGPROF"}, {SIGXCPU, "SIGXCPU"}, {SIGIO, "SIGIO"},         {SIGPWR, "SIGPWR"},
#ifdef SIGSTKFLT
    {SIGSTKFLT, "SIGSTKFLT"},
#endif
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},       {SIGILL, "SIGILL"},
    {SIGABRT, "SIGABRT"}, {SIGSYS, "SIGSYS"},   {SIGTRAP, "SIGTRAP"},
};

// Signal-safe: a fixed buffer, no allocation, only write(2).
struct LineBuffer {
  char Text[kUndoTextMax + 64];
  size_t Size = 0;
  void Add(const char* text) {
    while (*text && Size < sizeof Text) Text[Size++] = *text++;
  }
  void AddNumber(int n) {
    char digits[12];
    int count = 0;
    do digits[count++] = static_cast<char>('0' + n % 10);
    while ((n /= 10) > 0 && count < 12);
    while (count > 0 && Size < sizeof Text) Text[Size++] = digits[--count];
  }
};

// Takes back what the undo set, puts the terminal back (and with it the real stderr) and says on
// stderr how the run ended.
void EndFromSignal(int sig) {
  const int saved_errno = errno;
  const char* what = "nothing to put back";
  if (auto undo = undo_write.exchange(nullptr)) what = undo() ? undo_done : undo_failed;
  if (auto clean = cleanup.exchange(nullptr)) clean();
  RestoreTerminalFromSignal();
  LineBuffer line;
  line.Add("qwkx: ended by ");
  const char* name = nullptr;
  for (const SignalName& known : kSignalNames)
    if (known.Signal == sig) name = known.Name;
  if (name) {
    line.Add(name);
  } else if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
    line.Add("SIGRTMIN");
    if (sig > SIGRTMIN) {
      line.Add("+");
      line.AddNumber(sig - SIGRTMIN);
    }
  } else {
    line.Add("signal ");
    line.AddNumber(sig);
  }
  line.Add("; ");
  line.Add(what);
  line.Add("\n");
  for (size_t done = 0; done < line.Size;) {
    ssize_t n = write(STDERR_FILENO, line.Text + done, line.Size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  errno = saved_errno;
}

void OnExitSignal(int sig) {
  EndFromSignal(sig);
  _exit(128 + sig);
}

void OnCrash(int sig) {
  EndFromSignal(sig);
  // Re-raise with the old action, but never an ignoring one: the fault would only come back.
  signal(sig, SIG_DFL);
  for (const SavedAction& old : saved)
    if (old.Signal == sig && old.Action.sa_handler != SIG_IGN) sigaction(sig, &old.Action, nullptr);
  raise(sig);
}

// Counts the continues handled, so that a stop knows whether its continue was.
volatile sig_atomic_t continues_handled = 0;

void OnContinue(int) {
  continues_handled = continues_handled + 1;
  ResumeTerminalFromSignal();
  continue_requested = 1;
  Wake();
}

void OnStop(int sig) {
  const int saved_errno = errno;
  SuspendTerminalFromSignal();
  // Stop as the default action does; the signal is blocked while its handler runs, so it stops
  // the process once unblocked, and this handler is back in place when it continues.
  struct sigaction stop_default {}, ours{};
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  sigaction(sig, &stop_default, &ours);
  const sig_atomic_t continues_before = continues_handled;
  raise(sig);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
  sigaction(sig, &ours, nullptr);
  // Continued, when the SIGCONT handler has set the terminal up again; or never stopped: the
  // system drops the stop of an orphaned process group (one no shell could continue), and the
  // program goes on with its terminal all the same.
  if (continues_handled == continues_before) OnContinue(SIGCONT);
  errno = saved_errno;
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  SavedAction old{sig, {}};
  if (sigaction(sig, &action, &old.Action) == 0) saved.push_back(old);
}

}  // namespace

void SetSignalUndo(bool (*undo)(), std::string_view done, std::string_view failed) {
  undo_write = nullptr;
  if (!undo) return;
  CopyUndoText(undo_done, done);
  CopyUndoText(undo_failed, failed);
  undo_write = undo;
}

void SetSignalCleanup(void (*clean)()) { cleanup = clean; }

SignalGuard::SignalGuard(Scope scope) : scope_(scope) {
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
    wake_read.Reset(ends[0]);
    wake_write.Reset(ends[1]);
  }
  saved.clear();
  saved.reserve(std::size(kExitSignals) + std::size(kCrashSignals) + 8 + static_cast<size_t>(SIGRTMAX - SIGRTMIN + 1));
  Install(SIGINT, OnBreak, SA_RESTART);
  Install(SIGWINCH, OnResize, SA_RESTART);
  Install(SIGXFSZ, SIG_IGN, 0);
  Install(SIGTSTP, OnStop, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
  for (int sig : kExitSignals) Install(sig, OnExitSignal, 0);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnExitSignal, 0);
  // SA_RESETHAND: a second fault inside the handler ends the process at once.
  for (int sig : kCrashSignals) Install(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
}

SignalGuard::~SignalGuard() {
  if (scope_ == kForTheProcess) return;
  for (auto old = saved.rbegin(); old != saved.rend(); ++old) sigaction(old->Signal, &old->Action, nullptr);
  saved.clear();
  wake_write.Reset();
  wake_read.Reset();
  break_requested = 0;
  resize_requested = 0;
  continue_requested = 0;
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

bool TakeContinueRequest() {
  if (!continue_requested) return false;
  continue_requested = 0;
  return true;
}

int SignalWakeFd() { return wake_read.Get(); }

void DrainSignalWake() {
  if (!wake_read.IsOpen()) return;
  char buffer[64];
  while (read(wake_read.Get(), buffer, sizeof buffer) > 0) {
  }
}
