#include "toolkit/console.h"

#include <cstdio>
#include <string>

#include "platform/escaped_text.h"

namespace {

// Plain mode: the lines go to stdout as they come, but for DEL and the C1 controls, which could
// drive a terminal there; there is no screen to clear. Flushed at once so that stdout and the
// error lines on stderr keep their order when both go to one file.
struct PlainConsole : ConsoleBackend {
  void Write(std::string_view text) override {
    const std::string shown = EscapedHighControls(text);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
  }
  void Clear() override {}
};

PlainConsole plain_console;
ConsoleBackend* console_backend = &plain_console;

}  // namespace

void ConsoleWrite(std::string_view text) { console_backend->Write(text); }

void ConsoleWriteFileName(std::string_view name) { console_backend->WriteFileName(name); }

// One write for the line and its end: each write of the screen console shows the screen.
void ConsoleWriteLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  console_backend->Write(line);
}

void ConsoleClear() { console_backend->Clear(); }

void SetConsoleBackend(ConsoleBackend* backend) {
  console_backend = backend ? backend : &plain_console;
}

bool ConsoleHasScreen() { return console_backend != &plain_console; }

std::string ConsoleShown(std::string_view text) {
  return ConsoleHasScreen() ? EscapedForConsole(text) : EscapedText(text);
}
