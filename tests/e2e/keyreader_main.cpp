// qwkx-keyreader: the key reader on the real terminal, for the end-to-end tests. Writes one line
// per key code it reads ("key 133 at 10,5" for a left click, with the clicked cell), through the
// console, so the lines show on the screen and are printed again at the end. Reads COUNT codes
// and ends with "done", or reads until Ctrl-C (exit 255). The mouse moves with the column
// threshold that the program runs with (3). With --message it first fills the screen with digits
// and asks for one key in the message box of the program's yes/no question. It writes one line
// to stderr at the start, which in screen mode shows only once the terminal is back.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/run_time_error.h"
#include "platform/signals.h"
#include "toolkit/console.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/screen_session.h"
#include "toolkit/winkit.h"

namespace {

void AskInMessageBox() {
  std::string digits;
  for (int i = 0; i < kScreenColumns; ++i) digits += static_cast<char>('0' + i % 10);
  for (int row = 1; row <= WinScreenRows; ++row) PutText(1, row, 7, 1, digits);
  KeyCode key;
  WinMessageKey(5, 6, 14, 4, 1, " Is there more I can do for you? (Y/N) ", &key);
  ScreenFlush();
  ConsoleWriteLine("message key " + std::to_string(key));
}

}  // namespace

int main(int argc, char** argv) {
  const bool message = argc > 1 && std::string(argv[1]) == "--message";
  const long count = argc > 1 && !message ? std::strtol(argv[1], nullptr, 10) : -1;
  try {
    SignalGuard signals;
    ScreenSession session(true);
    WinStart();
    KeySettings.MouseColumnThreshold = 3;
    std::fprintf(stderr, "keyreader: a line on stderr\n");
    ConsoleWriteLine(std::string("ready rows ") + std::to_string(WinScreenRows) +
                     (KeySettings.MousePresent ? " mouse" : " no mouse") +
                     (VideoSegment == kMonoSegment ? " mono" : " colour"));
    if (message) {
      AskInMessageBox();
      ReadKeyCode();
      return 0;
    }
    for (long n = 0; count < 0 || n < count; ++n) {
      const KeyCode code = ReadKeyCode();
      std::string line = "key " + std::to_string(code);
      if (code == kMouseLeftButton)
        line += " at " + std::to_string(KeyLastClick.Column) + "," + std::to_string(KeyLastClick.Row);
      ConsoleWriteLine(line);
    }
    ConsoleWriteLine("done");
  } catch (const ProgramExit& end) {
    if (!end.Message.empty()) std::fprintf(stderr, "%s\n", end.Message.c_str());
    return end.Code;
  }
  return 0;
}
