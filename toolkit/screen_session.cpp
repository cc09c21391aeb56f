#include "toolkit/screen_session.h"

#include <string>

#include "platform/terminal.h"
#include "toolkit/console.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/screen_console.h"

ScreenSession::ScreenSession() {
  if (StdioAreTerminals()) {
    terminal_ = std::make_unique<TerminalSession>();
    console_ = std::make_unique<ScreenConsole>();
  }
  ScreenStart(terminal_.get());
  KeyStart(terminal_.get());
  if (console_) SetConsoleBackend(console_.get());
}

ScreenSession::~ScreenSession() {
  if (!terminal_) return;
  SetConsoleBackend(nullptr);
  const std::string outcome = console_->TextSinceClear();
  KeyStart(nullptr);
  ScreenStart(nullptr);
  terminal_.reset();
  ConsoleWrite(outcome);
}
