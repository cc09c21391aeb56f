// platform/signals.h: the process's signal handling, installed once by main.
// Ctrl-C (SIGINT) is Ctrl-Break: it only sets a flag, which the key reader and the long loops
// turn into "^C" and exit code 255 (CheckBreak in toolkit/keys.h). SIGTERM and SIGHUP restore the
// terminal (signal-safe), run the undo set by SetSignalUndo and end the process with 128 + the
// signal. SIGXFSZ is ignored, so a write past the file-size limit fails with EFBIG
// (error 101) instead of killing the process.
// SIGWINCH sets a flag. Ctrl-C and SIGWINCH also write a byte to a pipe, so a key wait that
// polls SignalWakeFd() wakes up. Crash signals restore the terminal and then re-raise.
#pragma once

struct SignalGuard {
  SignalGuard();   // installs the handlers
  ~SignalGuard();  // puts the old ones back
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
};

// What SIGTERM and SIGHUP undo before the process ends: a signal-safe function that takes back a
// half-done write (a member being unpacked, an append to an output file). One at a time; it runs
// at most once. Null clears it.
void SetSignalUndo(void (*undo)());

// True once per Ctrl-C: reading it clears it.
bool TakeBreakRequest();
// True while a Ctrl-C waits to be taken; for loops below the key reader that must stop for it.
bool BreakPending();
// True once per terminal resize: reading it clears it.
bool TakeResizeRequest();
// The read end of the wake pipe (non-blocking), -1 before a SignalGuard exists. DrainSignalWake
// empties it.
int SignalWakeFd();
void DrainSignalWake();
