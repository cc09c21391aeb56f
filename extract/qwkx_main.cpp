// qwkx: appends the messages of one conference of a QWK packet to OutputDir/BbsId.NNN.
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "dirmenu/dir_menu_settings.h"
#include "extract/driver.h"
#include "extract/options.h"
#include "extract/version.h"
#include "picklist/pick_list.h"
#include "platform/background_task.h"
#include "platform/ledger.h"
#include "platform/run_time_error.h"
#include "platform/signals.h"
#include "toolkit/line_input.h"
#include "toolkit/screen_session.h"
#include "toolkit/winkit.h"

namespace {

// Adjacent literals join into one string, so each line carries its own \n, and main prints it with
// fputs, where a percent sign needs no doubling. The text also states rules that live in code: the
// dialog rule of NeedsDialog, the exit codes Run passes on, the 0 to 65535 range of
// ConferenceNumberOf. A change to one of those has to be carried over here by hand.
constexpr char kHelp[] =
    "usage: qwkx [OPTION]... [PACKET [CONFERENCE | all]]\n"
    "       qwkx [OPTION]... -c CONFERENCE|all PACKET...\n"
    "       qwkx [OPTION]... --list PACKET...\n"
    "       qwkx --help | --version\n"
    "\n"
    "Appends the messages of a conference of a QWK packet, as plain text, to\n"
    "OutputDir/BbsId.NNN (or as mail: --format). Run it in the BBS directory, which\n"
    "holds marbex2.cfg (or give -p and -o) and the work directory q-work/.\n"
    "\n"
    "  qwkx                     Directory Menu on PacketDir/*.qw?, then the pick\n"
    "                           list; another pass while you answer Y\n"
    "  qwkx PACKET              that packet, then the pick list; one pass\n"
    "  qwkx PACKET CONFERENCE   no dialogs: one pass for that conference\n"
    "  qwkx PACKET all          no dialogs: one pass per conference the pick list\n"
    "                           would offer, in control.dat order (ascending\n"
    "                           without it); goes on past a conference whose\n"
    "                           index or messages.dat is damaged (exit code 100)\n"
    "  qwkx -c N PACKET...      no dialogs: each PACKET in turn, each line\n"
    "                           \"PACKET: BbsId.NNN: N messages\"; goes on past a\n"
    "                           packet that fails, exit code of the first failure\n"
    "  qwkx --list PACKET...    writes no output file: prints \"BBS id: BbsId\", the\n"
    "                           maker (DOOR.ID), whether control.dat, index files\n"
    "                           and HEADERS.DAT are there, and per conference of\n"
    "                           control.dat its number, whole name, message count,\n"
    "                           source (index, messages.dat or none) and, with\n"
    "                           HEADERS.DAT, its UTF-8 messages; needs no BBS\n"
    "                           directory\n"
    "\n"
    "PACKET is a name in PacketDir, or a path when it holds a \"/\". CONFERENCE is a\n"
    "decimal number from 0 to 65535 (7, 007 and 0007 all mean 7). Its messages\n"
    "are those of its index file NNN.ndx (at least three digits: 007.ndx, 1234.ndx)\n"
    "when the packet has one, else those whose headers in messages.dat carry its\n"
    "number; the output file's extension is the same number. Without a terminal on\n"
    "stdin and stdout (or with TERM=dumb) nothing is drawn and a needed dialog ends\n"
    "the run with exit code 1, so give both PACKET and CONFERENCE in scripts.\n"
    "A conference that the packet does not have at all ends the run with exit\n"
    "code 1. Operands after CONFERENCE are ignored, with a line on stderr.\n"
    "\n"
    "Each message goes into a file once: the ledger OutputDir/.qwkx-ledger.sqlite\n"
    "records each message (by its Message-ID, else by a hash of its text) that each\n"
    "output file was given, from any run and any BBS directory, and a pass writes\n"
    "only those its file has not had. Every pass prints \"BbsId.NNN: N messages\",\n"
    "with \", M already there\" for those it left out. After any failure, run the\n"
    "same command again.\n"
    "\n"
    "Packets without control.dat list the conferences of their index files and\n"
    "headers, ascending, and take the BBS id from the packet's name (VERT.QWK:\n"
    "VERT), as does a control.dat with an empty one. HEADERS.DAT, QWKE lines\n"
    "(To:, From:, Subject:) and kludge lines (@MSGID:, @TZ:, ...) give the full\n"
    "fields to the mail formats; the text keeps its bytes, but for a message that\n"
    "HEADERS.DAT flags Utf8 = true, whose lines end at LF instead of 0xE3.\n"
    "\n"
    "Options (anywhere among the operands; -- ends them):\n"
    "  -p, --packet-dir DIR  the packet directory, instead of PacketDir\n"
    "  -o, --output-dir DIR  the output directory, instead of OutputDir; with both\n"
    "                        given, marbex2.cfg is not read\n"
    "  -w, --work-dir DIR    the work directory, instead of q-work/; it must exist\n"
    "                        and may not hold the packet\n"
    "  -c, --conference N|all\n"
    "                        that conference of every PACKET operand\n"
    "      --format FORMAT   what a pass writes: text (the default: the text file\n"
    "                        OutputDir/BbsId.NNN), mbox (OutputDir/BbsId.NNN.mbox)\n"
    "                        or maildir (the Maildir OutputDir/BbsId.NNN/)\n"
    "      --wait[=SECONDS]  wait for a work directory in use by another run: for\n"
    "                        ever, or at most SECONDS\n"
    "      --again           write every message, also those the ledger says the\n"
    "                        file has had already\n"
    "      --list            list the conferences of each PACKET instead of\n"
    "                        extracting; a bare name is looked for in PacketDir\n"
    "                        (of -p or marbex2.cfg), else in the current directory\n"
    "  -h, --help            show this text\n"
    "      --version         show the version\n"
    "A value may be attached: -pDIR, --packet-dir=DIR, --wait=60 (that of --wait\n"
    "only so). DIR is used as given: relative to the current directory, blanks\n"
    "kept, no length limit; a \"/\" is added when it has none.\n"
    "\n"
    "Files:\n"
    "  marbex2.cfg          read: PacketDir at offset 2927, OutputDir at offset\n"
    "                       3007, 40 characters each, blanks removed;\n"
    "                       qwkx-make-host-config PACKETDIR OUTPUTDIR writes one\n"
    "  q-work/              must exist; its *.dat and *.ndx files, DOOR.ID and\n"
    "                       TOREADER.EXT (any case) are deleted at the start and\n"
    "                       the end, other files stay; those members of the packet\n"
    "                       are unpacked into it; one run at a time (a second one\n"
    "                       ends with exit code 1, or waits with --wait)\n"
    "  OutputDir/BbsId.NNN  appended to in place, or created; a failed pass leaves\n"
    "                       it as it was (a killed one: once the next pass on it,\n"
    "                       or the next run in that work directory, has put it back)\n"
    "  OutputDir/.qwkx-ledger.sqlite\n"
    "                       the ledger (SQLite): the messages each output file of\n"
    "                       the directory was given, and the passes still open\n"
    "  OutputDir/BbsId.NNN.mbox\n"
    "                       --format mbox: a mail message (UTF-8, LF line ends) per\n"
    "                       message but votes, as mboxrd; appended to as the text\n"
    "                       file is: qwkx --format mbox MYBBS.QWK 7 && mutt -f\n"
    "                       msgs/MYBBS.007.mbox\n"
    "  OutputDir/BbsId.NNN/ --format maildir: the same messages as files of a\n"
    "                       Maildir, written to tmp/ and renamed into new/ at the\n"
    "                       end of the pass: qwkx --format maildir MYBBS.QWK all\n"
    "\n"
    "Exit codes:\n"
    "  0        done; also Esc in the Directory Menu\n"
    "  1        another qwkx run using the work directory (and --wait ran out);\n"
    "           a conference the packet does not have; no marbex2.cfg (and not\n"
    "           both -p and -o) or no work directory; an empty PacketDir or\n"
    "           OutputDir; a work directory that is the current, packet or output\n"
    "           directory or holds the packet; an unknown option or one without\n"
    "           its value; --list or -c without a PACKET; a CONFERENCE that is not\n"
    "           a number from 0 to 65535 nor all; a dialog without a terminal, or\n"
    "           on one that cannot show the screens or is smaller than 80 x 20 (a\n"
    "           run without a dialog runs in plain mode there); an unsafe BBS id;\n"
    "           a packet that could not be unpacked whole (after extracting what\n"
    "           it gave); out of memory\n"
    "  2, 3, 5  file not found, path not found, access denied\n"
    "  100      read past the end of a file (a truncated index or messages.dat);\n"
    "           with all, after the other conferences\n"
    "  101      write failure (disk full, file-size limit)\n"
    "  106      the conference count in control.dat is not a number\n"
    "  255      Ctrl-C\n"
    "  128 + n  ended by signal n (SIGHUP 129, SIGTERM 143, ...), terminal restored,\n"
    "           the pass put back and a line on stderr saying so; also 129 when the\n"
    "           terminal goes away\n";

// Only the Directory Menu, the pick list and the question after a pass are dialogs: a run that names
// its packets and conference (or lists packets) needs none, and runs in plain mode on a terminal
// too small for the screens.
bool NeedsDialog(const CommandLine& command_line) {
  // Args holds the operands, so its size tells how much was named: "qwkx" gives 0 and "qwkx
  // MYBBS.QWK" gives 1, which both leave a conference to be picked, while "qwkx MYBBS.QWK 7" gives
  // 2 and asks nothing. With --list or a conference given by option the size no longer matters.
  // Run hands the result to ScreenSession before the units start.
  return !command_line.List && !command_line.Conference && command_line.Args.size() < 2;
}

// Whatever needs cleaning up is a local of the try block. When something throws, those locals are
// destroyed in reverse order (screen, signals, ledger_library) before a handler body runs, which
// is why the lines on stderr land on the restored terminal. Moving the ScreenSession out of the
// try block would break that. Each handler turns its exception into the exit code that main
// returns.
int Run(const CommandLine& command_line) {
  // The terminal is restored before an ending is reported; the signal handlers stay to the exit.
  try {
    // SQLite starts on a side thread while the process sets up, and a run then opens its ledger
    // on that thread; listing packets needs neither.
    std::optional<BackgroundTask> ledger_library;
    // The optional is declared outside this condition so that the task lives until the try block
    // ends, past the return of RunDriver. For --list it stays empty, which becomes the null
    // pointer passed below.
    if (!command_line.List) ledger_library.emplace(StartLedgerLibrary);
    // Declared before the session and therefore destroyed after it, so the guard exists for the
    // whole life of the session, its restoring of the terminal included.
    SignalGuard signals(SignalGuard::kForTheProcess);
    // The units start in their fixed order. The session is screen mode on a terminal (restored,
    // and the console lines since the last clear printed again, when it ends) or plain mode.
    ScreenSession screen(NeedsDialog(command_line));
    // The four starts come after the session is built, when screen or plain mode is settled, and
    // before RunDriver. An exception from one of them takes the same way through the handlers as
    // one from the run itself.
    WinStart();
    LineStart();
    DirMenuStart();
    PickStart();
    // The driver only borrows the task: the optional here keeps ownership, so the pointer must not
    // be kept beyond this call. A null pointer means that no ledger was started, which is the case
    // for --list.
    RunDriver(command_line, ledger_library ? &*ledger_library : nullptr);
    // Reached only when RunDriver returns normally. Other endings, wanted or not, arrive as
    // exceptions and take their exit code from a handler.
    return 0;
  } catch (const RunTimeError& error) {
    // The error's own code becomes the exit code: the 106 that ParseControlFile raises for a count
    // that is no number leaves the process as 106. A POSIX parent sees just the low 8 bits of the
    // status, so codes have to stay between 0 and 255.
    std::fprintf(stderr, "%s\n", FormatRunTimeError(error).c_str());
    return error.Code;
  } catch (const ProgramExit& exit) {
    // An ending that asks for an exit code without a word carries an empty message; the test keeps
    // a blank line off stderr in that case.
    if (!exit.Message.empty()) std::fprintf(stderr, "%s\n", exit.Message.c_str());
    return exit.Code;
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the one for std::exception, the base class of bad_alloc, or
    // running out of memory would be reported as an internal error. The message is a literal, so
    // reporting it builds no string while memory is short.
    std::fprintf(stderr, "qwkx: out of memory\n");
    return 1;
  } catch (const std::exception& error) {
    // The last resort for standard exceptions without a handler of their own. A new exception type
    // that should end the run with its own code needs a handler above this one, or must be thrown
    // as a RunTimeError or ProgramExit.
    std::fprintf(stderr, "qwkx: internal error: %s\n", error.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The range starts at argv + 1 to leave out the program's name, so the parser sees only options
  // and operands. It reports a bad command line through the Error field, not through an exit code.
  CommandLine command_line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // Tested before the other fields, so a command line with an error ends with 1 even when Help or
  // Version is set as well.
  if (!command_line.Error.empty()) {
    std::fprintf(stderr, "%s\n", command_line.Error.c_str());
    return 1;
  }
  // Help and version are answered before Run, hence without a screen session, signal handlers or
  // the ledger thread. Their text goes to stdout, so it can be piped or redirected, and Help wins
  // when both are set.
  if (command_line.Help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command_line.Version) {
    std::printf("qwkx %s\n", kQwkxVersion);
    return 0;
  }
  // --list reads whole packets, so it needs at least one operand and has no use for a conference:
  // "--list A.QWK" goes on to Run, while "--list" alone and "--list -c 7 A.QWK" end here with 1.
  // Standing after the two tests above, it does not get in the way of "--list --help".
  if (command_line.List && (command_line.Args.empty() || command_line.Conference)) {
    std::fprintf(stderr, "qwkx: --list takes one or more PACKETs and no --conference (qwkx --help shows the usage)\n");
    return 1;
  }
  return Run(command_line);
}
