// qwkx: appends the messages of one conference of a QWK packet to OutputDir/BbsId.NNN.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "dirmenu/dir_menu_settings.h"
#include "extract/driver.h"
#include "picklist/pick_list.h"
#include "platform/run_time_error.h"
#include "platform/signals.h"
#include "toolkit/line_input.h"
#include "toolkit/screen_session.h"
#include "toolkit/winkit.h"

namespace {

constexpr char kHelp[] =
    "usage: qwkx [PACKET [CONFERENCE]]\n"
    "       qwkx --help | --version\n"
    "\n"
    "Appends the messages of one conference of a QWK packet, as plain text, to\n"
    "OutputDir/BbsId.NNN. Run it in the BBS directory, which holds marbex2.cfg and q-work/.\n"
    "\n"
    "  qwkx                      Directory Menu on PacketDir/*.qw?, then the pick list;\n"
    "                            more passes while you answer Y\n"
    "  qwkx PACKET               the packet from PacketDir, then the pick list, one pass\n"
    "  qwkx PACKET CONFERENCE    no dialogs: one pass (7 and 007 both mean conference 7)\n"
    "\n"
    "Without a terminal on stdin and stdout nothing is drawn and a needed dialog ends the\n"
    "run with exit code 1, so give both arguments in scripts.\n"
    "\n"
    "Files:\n"
    "  marbex2.cfg          read: PacketDir at byte 2927, OutputDir at byte 3007\n"
    "                       (40 characters each, blanks removed)\n"
    "  q-work/              must exist; emptied at the start and the end; the packet's\n"
    "                       *.dat and *.ndx members are unpacked into it; one run at a time\n"
    "  OutputDir/BbsId.NNN  appended to in place or created; a failed pass leaves it as it\n"
    "                       was (a killed one: once the next run has put it back)\n"
    "\n"
    "Exit codes:\n"
    "  0        done; also no marbex2.cfg, no q-work/, Esc in the Directory Menu\n"
    "  1        another qwkx run using q-work/, a dialog without a terminal, an unsafe\n"
    "           BBS id or conference number, a terminal smaller than 80 x 20, bad\n"
    "           arguments, a packet that could not be unpacked whole (after extracting\n"
    "           what it gave)\n"
    "  2, 3, 5  file not found, path not found, access denied\n"
    "  100      read past the end of a file (a truncated index or messages.dat)\n"
    "  101      write failure (disk full, file-size limit)\n"
    "  106      the conference count in control.dat is not a number\n"
    "  255      Ctrl-C\n"
    "  128 + n  ended by signal n (SIGTERM 143, SIGHUP 129)\n";

int Run(const std::vector<std::string>& args) {
  // The handlers are put back, and the terminal restored, before an ending is reported.
  try {
    SignalGuard signals;
    // The units start in their fixed order. The session is screen mode on a terminal (restored,
    // and the console lines since the last clear printed again, when it ends) or plain mode.
    ScreenSession screen;
    WinStart();
    LineStart();
    DirMenuStart();
    PickStart();
    RunDriver(args);
    return 0;
  } catch (const RunTimeError& error) {
    std::fprintf(stderr, "%s\n", FormatRunTimeError(error).c_str());
    return error.code;
  } catch (const ProgramExit& exit) {
    if (!exit.message.empty()) std::fprintf(stderr, "%s\n", exit.message.c_str());
    return exit.code;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qwkx: out of memory\n");
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qwkx: internal error: %s\n", error.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::printf("qwkx %s\n", QWKX_VERSION);
    return 0;
  }
  if (!args.empty() && args[0].size() > 2 && args[0].compare(0, 2, "--") == 0) {
    std::fprintf(stderr, "qwkx: unknown option %s (qwkx --help shows the usage)\n", args[0].c_str());
    return 1;
  }
  return Run(args);
}
