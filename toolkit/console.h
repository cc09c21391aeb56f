// toolkit/console.h: the driver's standard output. In plain mode the lines go to stdout, DEL and
// the C1 controls escaped (platform/escaped_text.h), and clears are ignored; in screen mode (installed by the terminal session) they are written into
// the screen at the cursor, with line ends and scrolling. Callers never know which.
#pragma once

#include <string>
#include <string_view>

struct ConsoleBackend {
  virtual ~ConsoleBackend() = default;
  virtual void Write(std::string_view text) = 0;
  // A file name's bytes as they are on disk; by default written as they are.
  virtual void WriteFileName(std::string_view name) { Write(name); }
  virtual void Clear() = 0;
};

void ConsoleWrite(std::string_view text);
// A file name as it is on disk (UTF-8 as a rule). On the screen it shows as the Directory Menu
// shows names: each character code page 437 has as that character, "?" for the rest; in plain
// mode its bytes go to stdout as they are.
void ConsoleWriteFileName(std::string_view name);
void ConsoleWriteLine(std::string_view text = {});
void ConsoleClear();
// Installs a backend; null restores the plain one. The backend must outlive its use.
void SetConsoleBackend(ConsoleBackend* backend);
// True when dialogs can be shown (screen mode).
bool ConsoleHasScreen();
// A code page 437 text from the packet as the console prints it, control bytes escaped: on the
// screen bytes 0x80-0x9F are the letters they are there (Ç ü é ...), in plain mode C1 controls.
// Texts aligned in columns are measured on it.
std::string ConsoleShown(std::string_view text);
