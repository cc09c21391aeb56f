// platform/terminal.h: the real terminal in screen mode. TerminalSession takes the terminal over
// (ncursesw, alternate screen, keys unbuffered without echo, any-motion mouse reporting, the
// cursor's shapes as terminal cursor styles where terminfo has Ss) and puts everything back in
// reverse order when it ends; the ending and crash signals restore it too, a stop puts it back
// until the process continues and is repainted (from modes and bytes prepared here, see
// platform/signal_restore.h). Create the SignalGuard first.
// As a Display it shows code page 437 cells in the 16 PC colours (blink for bit 7), or in
// monochrome attributes under NO_COLOR or with fewer than 8 colours; as a KeyInput it hands over
// the raw bytes the terminal sends, waiting in poll() on the terminal and the signal wake pipe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/key_input.h"

constexpr int kMinTerminalColumns = 80;
constexpr int kMinTerminalRows = 20;

// True when standard input and standard output are both terminals.
bool StdioAreTerminals();
// True when the terminal on standard output is at least 80 x 20; its size (0 x 0 when unknown)
// goes to `columns` and `rows`.
bool TerminalFitsScreens(int* columns, int* rows);
// True when the terminal that TERM names (copied to `term`, empty when unset) can show the
// screens: terminfo knows it, with cursor addressing and clear. TERM=dumb cannot.
bool TerminalDrawsScreens(std::string* term);

class TerminalSession final : public Display, public KeyInput {
 public:
  // Throws ProgramExit{1} with its message when the terminal is smaller than 80 x 20 or cannot be
  // used (an unknown TERM); nothing has changed then.
  TerminalSession();
  ~TerminalSession() override;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  int Rows() const override;  // the terminal's rows at start, at most 255
  bool Monochrome() const override;
  bool Utf8() const;  // the locale's character set is UTF-8
  void WriteCell(int column, int row, uint8_t ch, uint8_t attr) override;
  void PlaceCursor(int column, int row, CursorShape shape) override;
  void Flush() override;
  void Bell() override;

  Wake WaitForInput(int timeout_ms, std::string* bytes) override;
  void TakeWaitingBytes(std::string* bytes) override;
  bool MouseAvailable() const override;
  int64_t NowMs() const override;

  struct State;

 private:
  std::unique_ptr<State> state_;
};
