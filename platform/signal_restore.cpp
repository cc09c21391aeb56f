/*
 * Holds in static storage what a signal handler needs to give the terminal and stderr back.
 * Ordinary code fills this state ahead of time and handlers use it without allocating. An ending
 * signal takes the state so that it is used once, while a stop only reads it, because the continue
 * needs it again.
 */
#include "platform/signal_restore.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>

namespace {

// `restore_ready` is set last and cleared first, so a handler sees either a complete state or
// none; the same goes for the stderr capture.
std::atomic<bool> restore_ready{false};
termios original_modes;
termios program_modes;
struct Bytes {
  char Text[256];
  size_t Length = 0;
  // Keeps raw bytes with their length and no terminator; text beyond 256 bytes is cut.
  void Set(std::string_view bytes) {
    Length = std::min(bytes.size(), sizeof Text);
    std::memcpy(Text, bytes.data(), Length);
  }
};
Bytes reset_bytes, resume_bytes;
std::atomic<int> saved_stderr_fd{-1};
std::atomic<int> capture_fd{-1};

// write may take fewer bytes than asked, so this goes on from where it stopped until all are out
// or a call fails.
void WriteOut(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// tcsetattr, again when a signal interrupted it. A terminal that is gone (EIO, after a hangup)
// has no modes left to put back, so that counts as done.
bool SetModes(int when, const termios* modes) {
  while (tcsetattr(STDIN_FILENO, when, modes) != 0) {
    if (errno == EIO) return true;
    if (errno != EINTR) return false;
  }
  return true;
}

constexpr char kModesNotRestored[] = "qwkx: cannot restore the terminal's modes; `stty sane` puts them back\n";
constexpr char kModesNotSet[] = "qwkx: cannot set the terminal's modes again\n";

}  // namespace

void SetSignalRestore(const termios* original, std::string_view reset, const termios* program,
                      std::string_view resume) {
  restore_ready = false;
  // With either pointer null the flag stays down, which is how the state is cleared.
  if (!original || !program) return;
  original_modes = *original;
  program_modes = *program;
  reset_bytes.Set(reset);
  resume_bytes.Set(resume);
  restore_ready = true;
}

void SetSignalStderrCapture(int saved_stderr, int capture) {
  // ReleaseCapturedStderr acts only on a saved descriptor of 0 or more, so this one is the gate:
  // closed first, opened last.
  saved_stderr_fd = -1;
  capture_fd = capture;
  saved_stderr_fd = saved_stderr;
}

void ReleaseCapturedStderr() {
  // The exchange takes the descriptors away, so a second call, even from a signal in the middle of
  // this one, finds -1 and does not copy the text again.
  const int saved = saved_stderr_fd.exchange(-1);
  const int capture = capture_fd.exchange(-1);
  if (saved < 0) return;
  // Must come before the copy: until then descriptor 2 is the capture file, and the text would be
  // written back into the file it is read from.
  dup2(saved, STDERR_FILENO);
  if (capture < 0 || lseek(capture, 0, SEEK_SET) != 0) return;
  char buffer[512];
  ssize_t n;
  while ((n = read(capture, buffer, sizeof buffer)) > 0) WriteOut(STDERR_FILENO, buffer, static_cast<size_t>(n));
}

void RestoreTerminalFromSignal() {
  bool restored = true;
  if (restore_ready.exchange(false)) {
    WriteOut(STDOUT_FILENO, reset_bytes.Text, reset_bytes.Length);
    // TCSAFLUSH also drops unread input, so keys meant for the program do not reach the shell. The
    // stop and the continue use TCSADRAIN, which keeps it.
    restored = SetModes(TCSAFLUSH, &original_modes);
  }
  ReleaseCapturedStderr();
  // Written after the release, so the message reaches the real stderr and not the capture. The - 1
  // leaves out the closing null byte.
  if (!restored) WriteOut(STDERR_FILENO, kModesNotRestored, sizeof kModesNotRestored - 1);
}

void SuspendTerminalFromSignal() {
  if (!restore_ready) return;
  WriteOut(STDOUT_FILENO, reset_bytes.Text, reset_bytes.Length);
  if (!SetModes(TCSADRAIN, &original_modes)) {
    WriteOut(STDERR_FILENO, kModesNotRestored, sizeof kModesNotRestored - 1);
  }
}

void ResumeTerminalFromSignal() {
  if (!restore_ready) return;
  // Reverses the order of the stop: modes first, then the bytes that set up the screen.
  if (!SetModes(TCSADRAIN, &program_modes)) WriteOut(STDERR_FILENO, kModesNotSet, sizeof kModesNotSet - 1);
  WriteOut(STDOUT_FILENO, resume_bytes.Text, resume_bytes.Length);
}
