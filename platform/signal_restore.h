// platform/signal_restore.h: what a fatal signal puts back on the terminal before the process
// ends. The terminal session prepares it at start (a copy of the original terminal modes and the
// bytes that undo its set-up) and clears it once it has restored the terminal itself; the
// handlers only call tcsetattr and write, which are async-signal-safe.
#pragma once

#include <string_view>

struct termios;

// `modes` is copied; `reset_bytes` at most 255 bytes. Call with null to clear.
void SetSignalRestore(const termios* modes, std::string_view reset_bytes);
// While the screen is shown, stderr goes into `capture` (a file read from its start); the real
// stderr is kept as `saved_stderr`. The restore puts it back and copies what was captured to it.
// -1, -1 clears.
void SetSignalStderrCapture(int saved_stderr, int capture);
// Puts stderr back and copies the captured text to it, once; signal-safe. The descriptors stay
// open for their owner to close.
void ReleaseCapturedStderr();
// Restores the terminal from the prepared state, if any; signal-safe.
void RestoreTerminalFromSignal();
