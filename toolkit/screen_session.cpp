/*
 * Chooses between screen and plain mode and ties terminal, screen, keys and console together.
 * Without a usable terminal both pointers stay null, and ScreenStart and KeyStart get the null
 * that means plain mode.
 */
#include "toolkit/screen_session.h"

#include <string>

#include "platform/terminal.h"
#include "toolkit/console.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/screen_console.h"

namespace {
std::string unfit_terminal;
}

std::string UnfitTerminalName() { return unfit_terminal; }

ScreenSession::ScreenSession(bool dialogs) {
  unfit_terminal.clear();
  std::string term;
  int columns = 0, rows = 0;
  if (StdioAreTerminals()) {
    if (!TerminalDrawsScreens(&term)) {
      unfit_terminal = "this terminal (TERM=" + term + ")";
    } else if (!dialogs && !TerminalFitsScreens(&columns, &rows)) {
      unfit_terminal = "this terminal of " + std::to_string(columns) + " x " + std::to_string(rows) +
                       " (the screens need " + std::to_string(kMinTerminalColumns) + " x " +
                       std::to_string(kMinTerminalRows) + ")";
    } else {
      terminal_ = std::make_unique<TerminalSession>();
      console_ = std::make_unique<ScreenConsole>(terminal_->Utf8());
    }
  }
  ScreenStart(terminal_.get());
  KeyStart(terminal_.get());
  if (console_) SetConsoleBackend(console_.get());
}

ScreenSession::~ScreenSession() {
  if (!terminal_) return;
  SetConsoleBackend(nullptr);
  // The text is taken while the console still exists, but written only after the terminal is
  // restored. Screen and keys are given null before that, so neither is left with a pointer to the
  // destroyed session.
  const std::string outcome = console_->TextSinceClear();
  KeyStart(nullptr);
  ScreenStart(nullptr);
  terminal_.reset();
  ConsoleWrite(outcome);
}
