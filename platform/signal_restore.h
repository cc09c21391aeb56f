// platform/signal_restore.h: what a signal puts back on the terminal. The terminal session
// prepares it at start (copies of the original and the program's terminal modes, the bytes that
// undo its set-up and those that redo it) and clears it once it has restored the terminal itself.
// Every function here only calls tcsetattr, write, dup2, lseek and read, which are
// async-signal-safe, so the handlers of platform/signals.cpp may call them.
#pragma once

#include <string_view>

struct termios;

// `original` and `program` are copied; each byte text at most 255 bytes. `reset_bytes` undo the
// set-up (for an end or a stop), `resume_bytes` redo it (on continuing after a stop). Call with
// null modes to clear.
void SetSignalRestore(const termios* original, std::string_view reset_bytes, const termios* program,
                      std::string_view resume_bytes);
// While the screen is shown, stderr goes into `capture` (a file read from its start); the real
// stderr is kept as `saved_stderr`. The restore puts it back and copies what was captured to it.
// -1, -1 clears.
void SetSignalStderrCapture(int saved_stderr, int capture);
// Puts stderr back and copies the captured text to it, once. The descriptors stay open for their
// owner to close.
void ReleaseCapturedStderr();
// For an end: restores the terminal from the prepared state, if any, and clears it; then
// ReleaseCapturedStderr. Modes that cannot be put back are reported in one line on stderr, here
// and in the two below; a terminal that is gone (a hangup) has none to put back.
void RestoreTerminalFromSignal();
// For a stop: the terminal's original modes and screen, the prepared state kept for the resume.
void SuspendTerminalFromSignal();
// On continuing: the program's modes and screen set-up again, if prepared.
void ResumeTerminalFromSignal();
