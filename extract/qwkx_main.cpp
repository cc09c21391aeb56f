// qwkx: appends the messages of one conference of a QWK packet to OutputDir/BbsId.NNN.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "dirmenu/dir_menu_settings.h"
#include "extract/driver.h"
#include "extract/options.h"
#include "extract/version.h"
#include "picklist/pick_list.h"
#include "platform/run_time_error.h"
#include "platform/signals.h"
#include "toolkit/line_input.h"
#include "toolkit/screen_session.h"
#include "toolkit/winkit.h"

namespace {

constexpr char kHelp[] =
    "usage: qwkx [OPTION]... [PACKET [CONFERENCE | all]]\n"
    "       qwkx [OPTION]... --list PACKET\n"
    "       qwkx --help | --version\n"
    "\n"
    "Appends the messages of one conference of a QWK packet, as plain text, to\n"
    "OutputDir/BbsId.NNN. Run it in the BBS directory, which holds marbex2.cfg and q-work/.\n"
    "\n"
    "  qwkx                      Directory Menu on PacketDir/*.qw?, then the pick list;\n"
    "                            more passes while you answer Y\n"
    "  qwkx PACKET               the packet from PacketDir, then the pick list, one pass\n"
    "  qwkx PACKET CONFERENCE    no dialogs: one pass for that conference\n"
    "  qwkx PACKET all           no dialogs: one pass per conference the pick list would\n"
    "                            offer, in control.dat order; prints BbsId.NNN: N messages\n"
    "  qwkx --list PACKET        writes no output file: prints the BBS id and, per\n"
    "                            conference of control.dat, its number, name, message\n"
    "                            count and source (index, messages.dat or none)\n"
    "\n"
    "CONFERENCE is a decimal number from 0 to 65535 (7, 007 and 0007 all mean 007). Its\n"
    "messages are those of its index file NNN.ndx (at least three digits: 007.ndx,\n"
    "1234.ndx); without one, those whose headers in messages.dat carry its number.\n"
    "\n"
    "A PACKET with a \"/\" is a path: absolute, or relative to the current directory.\n"
    "Without a terminal on stdin and stdout nothing is drawn and a needed dialog ends the\n"
    "run with exit code 1, so give both arguments in scripts.\n"
    "\n"
    "Options (before PACKET; -- ends them):\n"
    "  -p, --packet-dir DIR  the packet directory, instead of PacketDir of marbex2.cfg\n"
    "  -o, --output-dir DIR  the output directory, instead of OutputDir of marbex2.cfg;\n"
    "                        with both given, marbex2.cfg is not read\n"
    "  -w, --work-dir DIR    the work directory, instead of q-work/; it must exist\n"
    "      --list            list the conferences of PACKET instead of extracting\n"
    "  -h, --help            show this text\n"
    "      --version         show the version\n"
    "DIR is used as given (blanks kept, no length limit); a \"/\" is added at its end.\n"
    "\n"
    "Files:\n"
    "  marbex2.cfg          read: PacketDir at byte 2927, OutputDir at byte 3007\n"
    "                       (40 characters each, blanks removed);\n"
    "                       qwkx-make-host-config writes one\n"
    "  q-work/              must exist; emptied at the start and the end; the packet's\n"
    "                       *.dat and *.ndx members are unpacked into it; one run at a time\n"
    "  OutputDir/BbsId.NNN  appended to in place or created; a failed pass leaves it as it\n"
    "                       was (a killed one: once the next run has put it back)\n"
    "\n"
    "Exit codes:\n"
    "  0        done; also Esc in the Directory Menu\n"
    "  1        no marbex2.cfg, no work directory, another qwkx run using the work\n"
    "           directory, an empty PacketDir or OutputDir, an unknown option, a\n"
    "           CONFERENCE that is not a number from 0 to 65535 nor all, a dialog\n"
    "           without a terminal (or on one that cannot show the screens), an unsafe\n"
    "           BBS id, a terminal smaller than 80 x 20, a packet that could not be\n"
    "           unpacked whole (after extracting what it gave)\n"
    "  2, 3, 5  file not found, path not found, access denied\n"
    "  100      read past the end of a file (a truncated index or messages.dat)\n"
    "  101      write failure (disk full, file-size limit)\n"
    "  106      the conference count in control.dat is not a number\n"
    "  255      Ctrl-C\n"
    "  128 + n  ended by signal n (SIGTERM 143, SIGHUP 129)\n";

int Run(const CommandLine& command_line) {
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
    RunDriver(command_line);
    return 0;
  } catch (const RunTimeError& error) {
    std::fprintf(stderr, "%s\n", FormatRunTimeError(error).c_str());
    return error.Code;
  } catch (const ProgramExit& exit) {
    if (!exit.Message.empty()) std::fprintf(stderr, "%s\n", exit.Message.c_str());
    return exit.Code;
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
  CommandLine command_line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!command_line.Error.empty()) {
    std::fprintf(stderr, "%s\n", command_line.Error.c_str());
    return 1;
  }
  if (command_line.Help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command_line.Version) {
    std::printf("qwkx %s\n", kQwkxVersion);
    return 0;
  }
  if (command_line.List && command_line.Args.size() != 1) {
    std::fprintf(stderr, "qwkx: --list takes one PACKET (qwkx --help shows the usage)\n");
    return 1;
  }
  return Run(command_line);
}
