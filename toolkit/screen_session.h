// toolkit/screen_session.h: how main starts the screen, the keys and the console.
// In screen mode (standard input and output are terminals) the terminal is taken over, the
// screen is shown on it, ReadKeyCode reads it and the console writes into the screen. In plain
// mode the screen is a buffer that is never shown, there is no keyboard and the console writes
// to stdout; a terminal that cannot show the screens (TERM=dumb, or without cursor addressing
// or clear in terminfo) counts as none, and so does one smaller than 80 x 20 for a run that needs
// no dialog. When the session ends in screen mode, the terminal is restored and what the console
// wrote since its last clear is printed to the normal terminal, so the outcome stays visible.
// Create it after the SignalGuard and before WinStart and the dialogs' start-ups.
#pragma once

#include <memory>
#include <string>

class TerminalSession;
struct ScreenConsole;

class ScreenSession {
 public:
  // Runs ScreenStart and KeyStart. Throws ProgramExit{1} with its message when the terminal cannot
  // be used, or is too small for the screen (80 x 20) and `dialogs` says the run needs one.
  explicit ScreenSession(bool dialogs);
  ~ScreenSession();
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;

 private:
  std::unique_ptr<TerminalSession> terminal_;
  std::unique_ptr<ScreenConsole> console_;
};

// In plain mode on a terminal that cannot show the screens: "this terminal (TERM=dumb)" or "this
// terminal of 79 x 24 (the screens need 80 x 20)", for the message of a dialog that cannot be
// shown; empty otherwise.
std::string UnfitTerminalName();
