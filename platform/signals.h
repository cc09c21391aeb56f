// platform/signals.h: the process's signal handling, installed once by main.
// Ctrl-C (SIGINT) is Ctrl-Break: it only sets a flag, which the key reader and the long loops
// turn into "^C" and exit code 255 (CheckBreak in toolkit/keys.h). Every other signal whose
// default action ends the process (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
// SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, the real-time signals) restores the terminal
// (signal-safe, see platform/signal_restore.h), runs the undo set by SetSignalUndo and
// ends the process with 128 + the signal. Crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGSYS, SIGTRAP) run the undo and restore the terminal too, and then re-raise. Either
// way one line on stderr names the signal and what the undo put back:
// "qwkx: ended by SIGTERM; msgs/MYBBS.002 put back as it was" or "...; nothing to put back".
// SIGKILL cannot be caught: its pass is left to the next run. SIGXFSZ is ignored, so a
// write past the file-size limit fails with EFBIG (error 101) instead of killing the process.
// SIGTSTP puts the terminal back and stops the process; SIGCONT sets the terminal up again and
// asks for a repaint. SIGWINCH sets a flag. Ctrl-C, SIGWINCH and SIGCONT also write a byte to a
// pipe, so a key wait that polls SignalWakeFd() wakes up.
#pragma once

#include <string_view>

struct SignalGuard {
  // kForTheProcess: the process ends right after the guard (main): the handlers stay for the
  // last lines and the exit, and ending the guard costs no system call.
  enum Scope { kRestoreAtEnd, kForTheProcess };
  explicit SignalGuard(Scope scope = kRestoreAtEnd);  // installs the handlers
  ~SignalGuard();  // puts the old ones back (kRestoreAtEnd)
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  Scope scope_;
};

// What an ending signal undoes before the process ends: a signal-safe function that takes back a
// half-done write (a member being unpacked, an append to an output file) and says whether it
// could, with the texts that end the signal's line when it could (`done`, "msgs/MYBBS.002 put back
// as it was") and when it could not (`failed`); both already escaped, each cut to 511 bytes. One
// at a time; it runs at most once. Null clears it.
void SetSignalUndo(bool (*undo)(), std::string_view done = {}, std::string_view failed = {});
// What those signals clean up after the undo (a private directory of the run): signal-safe too.
// One at a time; null clears it.
void SetSignalCleanup(void (*cleanup)());

// True once per Ctrl-C: reading it clears it.
bool TakeBreakRequest();
// True while a Ctrl-C waits to be taken; for loops below the key reader that must stop for it.
bool BreakPending();
// True once per terminal resize: reading it clears it.
bool TakeResizeRequest();
// True once after the process was continued (SIGCONT): the screen must be drawn anew.
bool TakeContinueRequest();
// The read end of the wake pipe (non-blocking), -1 before a SignalGuard exists. DrainSignalWake
// empties it.
int SignalWakeFd();
void DrainSignalWake();
