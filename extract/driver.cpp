#include "extract/driver.h"

#include <cstdio>
#include <set>

#include "dirmenu/dir_menu.h"
#include "extract/conference_list.h"
#include "packet/control_file.h"
#include "extract/extract_conference.h"
#include "extract/file_names.h"
#include "extract/host_config.h"
#include "extract/mail_pass.h"
#include "packet/message_walk.h"
#include "packet/packet_files.h"
#include "packet/text_reader.h"
#include "platform/background_task.h"
#include "platform/escaped_text.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/private_dir.h"
#include "platform/run_time_error.h"
#include "platform/unpack.h"
#include "toolkit/console.h"
#include "toolkit/file_exists.h"
#include "toolkit/keys.h"
#include "toolkit/screen_session.h"
#include "toolkit/text.h"
#include "toolkit/winkit.h"
#include "writers/mbox_writer.h"
#include "writers/text_writer.h"

namespace {

constexpr char kWorkDir[] = "q-work";
// Hidden, so that emptying the work directory leaves it.
constexpr char kJournalName[] = ".qwkx-append-journal";
constexpr char kEndMark = 26;
constexpr size_t kEndMarkWindow = 128;
constexpr int kMembersEmptiedBesideSyncs = 16;
// The text is written in pieces this large, each written at once, not copied into a buffer.
constexpr size_t kOutputPiece = 256 * 1024;  // few writes, and little memory

// A text as it can be shown in a message line, quoted: control bytes, quotes and backslashes as
// \xNN.
std::string Shown(std::string_view text) { return "\"" + EscapedText(text, "\"\\") + "\""; }

// A PACKET with a "/" names the packet by its path, with no PacketDir in front.
bool IsPacketPath(const std::string& packet) { return packet.find('/') != std::string::npos; }

std::string WithEndSlash(const std::string& dir) {
  return !dir.empty() && dir.back() == '/' ? dir : dir + "/";
}

// An empty directory would put the output into "/" or the packets' mask onto the start
// directory: refused before anything is unpacked.
void RefuseEmpty(const std::string& what, const std::string& dir, const std::string& fix) {
  if (StripChar(StripMode::kEverywhere, ' ', dir).empty()) throw ProgramExit{1, "qwkx: " + what + " is empty; " + fix};
}

// Choosing the packet or the conference is a dialog; without a terminal it cannot be shown.
[[noreturn]] void NeedDialog(const std::string& what, const std::string& instead) {
  if (const std::string terminal = UnfitTerminalName(); !terminal.empty()) {
    throw ProgramExit{1, "qwkx: " + what + " needs the screens, which " + terminal +
                             " cannot show; PACKET and CONFERENCE run without them: qwkx PACKET CONFERENCE"};
  }
  throw ProgramExit{1, "qwkx: " + what + " needs a terminal (stdin and stdout); " + instead};
}

// The packet chosen in the Directory Menu on PacketDir + mask. Esc ends the run, and so does a
// menu that cannot start (exit 1); with the other codes the run goes on with what the menu gave.
std::string ChoosePacket(DriverState* state, const std::string& mask) {
  if (!ConsoleHasScreen()) {
    std::string what = "choosing the packet in the Directory Menu";
    if (!state->Args.empty()) {
      std::string where = IsPacketPath(state->Args[0])
                              ? ""
                              : " in the packet directory " + Shown(state->Run.PacketDir);
      what = "there is no packet " + Shown(state->Args[0]) + where +
             ", and choosing one in the Directory Menu";
    }
    NeedDialog(what, "name a packet of the packet directory: qwkx PACKET CONFERENCE");
  }
  DirMenuSettings.ShortColumns = 5;
  DirMenuSettings.TopRow = 1;
  DirMenuSettings.AllowFormatToggle = false;
  std::string name;
  DirMenuResult code = kDirMenuChosen;
  DirectoryMenu(&name, state->Run.PacketDir + mask, &code);
  ConsoleWriteLine(LongToText(static_cast<int16_t>(code)));
  // A menu that could not start chose nothing: the run ends here, not at unpacking "".
  if (code == kDirMenuNoMemory) {
    ConsoleWriteLine("Not enough memory to initialize Directory Menu");
    throw ProgramExit{1, "qwkx: out of memory listing " + EscapedText(state->Run.PacketDir) +
                             " in the Directory Menu"};
  }
  if (code == kDirMenuNoCurrentDir)
    throw ProgramExit{1, "qwkx: the Directory Menu cannot start: the current directory cannot be read"};
  WinCursorGoto(1, 1);
  if (code == kDirMenuEscaped) {
    ConsoleWrite("You escaped!");
    throw ProgramExit{0};
  }
  ConsoleWrite("You selected file ");
  ConsoleWriteFileName(name);
  return name;
}

// Whether the work directory holds that file (names there are lower-case: the unpacking makes them so).
bool HasFile(const std::string& path) { return !FindFileIgnoringCase(path).empty(); }

// Whether the packet gave messages.dat: in the work directory, or left in the packet to be read
// from it.
bool HasMessagesDat(const DriverState& state) {
  return state.DeferredMessages != 0 || HasFile(state.Run.WorkDir + "messages.dat");
}

// A messages.dat from this size on is read from the packet while it is decompressed, when the
// pass allows it, instead of being written into the work directory and read back.
constexpr uint64_t kStreamMessagesFrom = 1024 * 1024;

void TakeUnpackResult(DriverState* state, const UnpackResult& result) {
  state->MembersUnpacked += result.MembersWritten;
  for (const std::string& line : result.Skipped) std::fprintf(stderr, "%s\n", line.c_str());
  switch (result.Status) {
    case UnpackStatus::kDone:
      break;
    case UnpackStatus::kUnreadable:
      // A packet that gave neither control.dat nor messages.dat ends here, with its one line; one
      // that gave part of its members is extracted as far as they go.
      if (!HasFile(state->Run.WorkDir + "control.dat") && !HasMessagesDat(*state))
        throw ProgramExit{kErrFileNotFound, result.Message};
      std::fprintf(stderr, "%s\n", result.Message.c_str());
      state->UnpackFailed = true;
      break;
    case UnpackStatus::kOutOfMemory:
      ConsoleWriteLine();
      ConsoleWriteLine("Sorry, not enough memory to uncommpress the .QWK");
      // What was left of the dynamic memory: nothing, as it ran out.
      ConsoleWriteLine("0 Bytes Available");
      // A stop for want of memory is no success: scripts must see it.
      throw ProgramExit{1, "qwkx: out of memory unpacking " + EscapedText(state->PacketPath)};
    case UnpackStatus::kInterrupted:
      CheckBreak();  // the Ctrl-C that stopped it
      break;
  }
}

std::string WorkDirPath(const DriverState& state) { return state.Run.WorkDir.substr(0, state.Run.WorkDir.size() - 1); }

// A run of one conference may read a large messages.dat from the packet itself.
void Unpack(DriverState* state) {
  const bool one_conference = state->Args.size() >= 2 && !state->AllConferences;
  UnpackResult result = one_conference ? UnpackPacket(state->PacketPath, WorkDirPath(*state), "messages.dat",
                                                      kStreamMessagesFrom)
                                       : UnpackPacket(state->PacketPath, WorkDirPath(*state));
  state->DeferredMessages = result.DeferredEntry;
  state->DeferredMessagesSize = result.DeferredSize;
  TakeUnpackResult(state, result);
}

// messages.dat into the work directory after all, for a pass that reads it in another order.
void UnpackDeferredMessages(DriverState* state) {
  if (!state->DeferredMessages) return;
  UnpackResult result = UnpackMember(state->PacketPath, WorkDirPath(*state), state->DeferredMessages);
  state->DeferredMessages = 0;
  TakeUnpackResult(state, result);
}

// "all" makes one pass per conference: a control.dat that lists a number twice would otherwise
// have its messages appended twice. The first listing stays.
void PassEachNumberOnce(ConferenceList* list) {
  std::set<std::string> seen;
  std::erase_if(list->Offered, [&](size_t i) { return !seen.insert(list->Conferences[i].Number).second; });
}

// The packet's HEADERS.DAT, read once (an empty one when the packet has none).
HeadersDat* PacketHeaders(DriverState* state) {
  if (!state->Headers) {
    std::string messages_path = state->Run.WorkDir + "messages.dat";
    uint64_t messages_size = state->DeferredMessages ? state->DeferredMessagesSize
                             : HasFile(messages_path)  ? InputFile(messages_path).Size()
                                                       : 0;
    std::string headers_path = state->Run.WorkDir + "headers.dat";
    state->Headers = std::make_unique<HeadersDat>(HasFile(headers_path) ? headers_path : "", messages_size);
  }
  return state->Headers.get();
}

// Without a BBS id from control.dat the packet's name gives it, and stderr says so.
void TakeBbsIdFromPacketName(DriverState* state) {
  if (!StripChar(StripMode::kBothEnds, ' ', state->BbsId).empty()) return;
  state->BbsId = BbsIdOfPacketName(state->PacketPath);
  std::string why = state->HasControlFile ? "control.dat gives none" : "the packet has no control.dat";
  std::fprintf(stderr, "qwkx: %sBBS id %s taken from the packet name (%s)\n", EscapedText(state->Label).c_str(),
               Shown(state->BbsId).c_str(), why.c_str());
}

// Reads control.dat in the first pass: BbsId, and the conference list when the pick list or
// "all" needs it. A packet without control.dat but with messages.dat has the conferences its
// index files and headers give, and the BBS id of its name.
void ReadControlFile(DriverState* state, bool build_list) {
  SetConferencePickSettings();
  std::string control_path = state->Run.WorkDir + "control.dat";
  state->HasControlFile = HasFile(control_path) || !HasMessagesDat(*state);
  if (!state->HasControlFile) {
    state->ConferenceListed = false;  // nothing lists it: its messages decide
    TakeBbsIdFromPacketName(state);
    if (build_list) {
      state->Conferences = BuildConferenceListWithoutControlFile(state->Run.WorkDir, PacketHeaders(state));
      if (state->AllConferences) PassEachNumberOnce(&state->Conferences);
    }
    return;
  }
  InputFile file(control_path);  // missing (and no messages.dat): error 2
  TextReader reader(&file);
  ControlFile control = ParseControlFile(&reader, true);
  state->BbsId = control.BbsId;
  TakeBbsIdFromPacketName(state);
  if (build_list) {
    state->Conferences = BuildConferenceList(control.Pairs, state->Run.WorkDir);
    if (state->AllConferences) PassEachNumberOnce(&state->Conferences);
  } else {
    const std::string& number = state->ConferenceNumber;
    auto listed = std::ranges::find_if(
        control.Pairs, [&number](const ConferencePair& pair) { return ConferenceNumberOf(pair) == number; });
    state->ConferenceListed = listed != control.Pairs.end();
    if (state->ConferenceListed) state->GivenConferenceName = listed->FullName;
  }
}

// Sets the conference of this pass: from argument 2, the next offered one for "all", or the
// choice in the pick list. The first pass reads control.dat. False when the packet has no
// conference to offer.
bool ChooseConference(DriverState* state) {
  bool conference_given = state->Args.size() >= 2 && !state->AllConferences;
  if (conference_given) state->ConferenceNumber = ConferenceNumberOf(state->Args[1]);
  if (state->FirstChoice) {
    ReadControlFile(state, !conference_given);
    state->FirstChoice = false;
  }
  if (conference_given) return true;
  const ConferenceList& list = state->Conferences;
  if (list.Offered.empty()) return false;
  if (state->AllConferences) {
    state->Chosen = &list.Conferences[list.Offered[state->PassesDone]];
  } else {
    if (!ConsoleHasScreen()) {
      NeedDialog("choosing the conference in the pick list",
                 "give the conference number too: qwkx PACKET CONFERENCE");
    }
    state->Chosen = &PickConference(list);
  }
  state->ConferenceNumber = state->Chosen->Number;
  return true;
}

// The pass's conference as a number (ConferenceNumber holds at least three digits).
uint16_t ConferenceValue(const DriverState& state) { return static_cast<uint16_t>(std::stoul(state.ConferenceNumber)); }

// The messages of this pass's conference when it has no index file: those the list's walk found,
// or for a conference named by argument 2 a walk of messages.dat for it alone.
std::vector<int64_t> MessagesWithoutIndex(const DriverState& state) {
  if (state.Chosen) return state.Chosen->HeaderBlocks;
  uint16_t number = ConferenceValue(state);
  auto found = WalkMessages(state.Run.WorkDir + "messages.dat", {number});
  return found.empty() ? std::vector<int64_t>{} : found.begin()->second;
}

// qwkx --list: the BBS id, who made the packet and which files it has, and one line per
// conference of control.dat (or of what the packet holds, without it).
void ListPacket(DriverState* state) {
  ReadControlFile(state, true);
  ConsoleWriteLine("BBS id: " + ConsoleShown(state->BbsId));
  std::string door_path = state->Run.WorkDir + "door.id";
  std::string maker = HasFile(door_path) ? DoorMaker(ParseDoorId(ReadPacketFileStart(door_path))) : "";
  ConsoleWriteLine(maker.empty() ? "Maker: not named (no DOOR.ID)" : "Maker: " + ConsoleShown(maker));
  HeadersDat* headers = PacketHeaders(state);
  size_t indexes = std::ranges::count_if(state->Conferences.Conferences,
                                         [](const Conference& c) { return c.Source == MessageSource::kIndex; });
  std::string files = std::string("Files: control.dat ") + (state->HasControlFile ? "yes" : "no") +
                      ", index files " + std::to_string(indexes) + ", HEADERS.DAT " +
                      (headers->Exists() ? "yes" : "no");
  std::string reader_path = state->Run.WorkDir + "toreader.ext";
  if (HasFile(reader_path))
    files += ", TOREADER.EXT " + std::to_string(ParseToReaderExt(ReadPacketFileStart(reader_path)).size()) + " areas";
  ConsoleWriteLine(files);
  if (headers->Exists()) CountUtf8Messages(headers, &state->Conferences);
  for (const std::string& line : ConferenceListing(state->Conferences)) ConsoleWriteLine(line);
}

void RefuseUnsafe(const std::string& what, const std::string& part) {
  std::string reason = UnsafeNamePartReason(part);
  if (reason.empty()) return;
  throw ProgramExit{1, "qwkx: the " + what + " " + Shown(part) +
                           " cannot be part of an output file name: " + reason +
                           "; nothing was written"};
}

// How many end-of-file marks (bytes 26) end an existing output file, looked for among its last
// 128 bytes only: the pass cuts them. Text that qwkx copied may hold byte 26 anywhere, so a mark
// that is followed by anything else stays.
uint64_t EndMarksOf(const std::string& tail) {
  size_t last_text = tail.find_last_not_of(kEndMark);
  return last_text == std::string::npos ? tail.size() : tail.size() - last_text - 1;
}

// The work directory as the operator knows it: below the start directory, relative to it.
std::string WorkDirShown(const DriverState& state) {
  std::string start = state.Run.StartDir + "/";
  bool below = state.Run.WorkDir.starts_with(start);
  return EscapedText(below ? state.Run.WorkDir.substr(start.size()) : state.Run.WorkDir);
}

// One line on stderr for a pass that an earlier run left half done and that was dealt with, or
// for a journal that is not acted on.
void ReportRecovery(const RecoveryResult& recovery) {
  std::string shown = EscapedText(recovery.Path);
  if (recovery.Outcome == Recovery::kPutBack)
    std::fprintf(stderr, "qwkx: %s put back as it was before an interrupted run\n", shown.c_str());
  if (recovery.Outcome == Recovery::kChanged)
    std::fprintf(stderr,
                 "qwkx: %s not put back after an interrupted run: it was replaced or cut since\n",
                 shown.c_str());
  if (recovery.Outcome == Recovery::kRefused)
    std::fprintf(stderr, "qwkx: %s left alone, nothing put back: %s\n", shown.c_str(),
                 recovery.Reason.c_str());
}

// The packet that a PACKET argument names: a path, or a name in the packet directory.
std::string PacketPathOf(const DriverState& state, const std::string& packet) {
  return IsPacketPath(packet) ? packet : state.Run.PacketDir + packet;
}

// Unpacking into the packet's own directory, and emptying it, would change the packet's
// neighbours (or the packet itself, named *.dat): refused before anything is touched, however
// the two directories are spelled.
void RefusePacketInWorkDir(const DriverState& state, const std::string& packet_path) {
  if (!IsInDirectory(packet_path, state.Run.WorkDir)) return;
  throw ProgramExit{1, "qwkx: the work directory " + Shown(state.Run.WorkDir) + " holds the packet " +
                           Shown(packet_path) + "; name a directory of its own with --work-dir"};
}

// Where the work directory is first used: one run at a time holds it (the lock returned, for the
// whole run), and a pass that an earlier run left half done (killed, or the machine down) is put
// back before anything else. With --wait a run in the directory is waited for: for ever, or at
// most the seconds given.
UniqueFd TakeWorkDir(const DriverState& state, const std::optional<std::string>& wait) {
  int64_t wait_ms = 0;
  if (wait) wait_ms = wait->empty() ? -1 : int64_t{*WaitSecondsOf(*wait)} * 1000;
  bool busy = false;
  UniqueFd lock = LockDirectory(state.Run.WorkDir, wait_ms, &busy);
  if (busy) {
    CheckBreak();  // a Ctrl-C that ended the wait
    throw ProgramExit{1, "qwkx: " + WorkDirShown(state) + " is in use by another qwkx run"};
  }
  if (lock.IsOpen()) {
    for (const RecoveryResult& recovery : RecoverRun(state.Run.WorkDir + kJournalName)) ReportRecovery(recovery);
  }
  return lock;  // not open when the directory is missing: the emptying says so
}

// The stderr line of a packet that failed, one of several: its packet named after "qwkx: ", unless
// the line names it already.
void ReportFailedPacket(const DriverState& state, std::string line) {
  constexpr std::string_view kProgram = "qwkx: ";
  if (line.empty()) return;  // its line was printed already
  std::string packet = EscapedText(state.Args[0]);
  if (line.find(packet) == std::string::npos) {
    if (line.starts_with(kProgram)) line.erase(0, kProgram.size());
    line = std::string(kProgram) + packet + ": " + line;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

// The packet of argument 1 (or chosen in the Directory Menu), unpacked and passed; the work
// directory emptied at the end. One of several packets (a Label) is never chosen in the menu.
void RunPacket(DriverState* state) {
  const std::vector<std::string>& args = state->Args;
  if (!args.empty()) state->PacketPath = FindFileIgnoringCase(PacketPathOf(*state, args[0]));
  if (state->PacketPath.empty() && !state->Label.empty()) {
    std::string where = IsPacketPath(args[0]) ? "" : " in the packet directory " + Shown(state->Run.PacketDir);
    throw ProgramExit{1, "qwkx: there is no packet " + Shown(args[0]) + where};
  }
  if (state->PacketPath.empty()) {
    state->PacketPath = ChoosePacket(state, "*.qw?");
    // A name typed in the menu is found as DOS found it, whatever its case.
    std::string on_disk = FindFileIgnoringCase(state->PacketPath);
    if (!on_disk.empty()) state->PacketPath = on_disk;
    RefusePacketInWorkDir(*state, state->PacketPath);
  }
  Unpack(state);
  // The run's only packet, given its conference, makes one pass: the sync of its file starts as
  // soon as the pass has written its text.
  if (state->Label.empty() && !args.empty() && !state->AllConferences) state->Run.Output->NextPassIsLast();
  while (!state->Finished) RunConferencePass(state);
  // The run's only packet is done: its syncs go on while the work directory is emptied, unless
  // the packet left many files there (their removals would wait, one by one, for those syncs).
  if (state->Label.empty() && state->MembersUnpacked <= kMembersEmptiedBesideSyncs)
    state->Run.Output->StartFinish();
  EmptyWorkDir(state->Run.WorkDir);
}

// Runs `run` on one of several packets (`state`): its exit code, 0 when it went well; a failure
// gets its one line on stderr, naming the packet. Ctrl-C goes on up: it ends them all.
template <typename Run>
int RunOneOfSeveral(DriverState* state, const Run& run) {
  try {
    run();
    return state->FirstFailure ? state->FirstFailure : state->UnpackFailed ? 1 : 0;
  } catch (const RunTimeError& error) {
    ReportFailedPacket(*state, FormatRunTimeError(error));
    return error.Code;
  } catch (const ProgramExit& exit) {
    if (exit.Code == kCtrlBreakExit) throw;
    ReportFailedPacket(*state, exit.Message);
    return exit.Code;
  } catch (const std::bad_alloc&) {
    ReportFailedPacket(*state, "out of memory");
    return 1;
  }
}

// qwkx -c N|all PACKET...: each packet a run of its own; the first failure's exit code at the end.
void RunEachPacket(const DriverState& start, const std::vector<std::string>& packets,
                   const std::string& conference) {
  int first_failure = 0;
  for (const std::string& packet : packets) {
    DriverState state;  // what the run set up; the rest anew for each packet
    state.Run = start.Run;
    state.Args = {packet, conference};
    state.AllConferences = UpperText(conference) == "ALL";
    state.Label = packet + ": ";
    int failure = RunOneOfSeveral(&state, [&state] {
      RefusePacketInWorkDir(state, PacketPathOf(state, state.Args[0]));
      EmptyWorkDir(state.Run.WorkDir);
      RunPacket(&state);
    });
    if (first_failure == 0) first_failure = failure;
  }
  start.Run.Output->Finish();
  ConsoleWriteLine("Done.");
  if (first_failure != 0) throw ProgramExit{first_failure};
}

// Where qwkx --list looks for a bare packet name: the packet directory of -p or of a marbex2.cfg in
// the current directory, when it has the packet; else the current directory. No marbex2.cfg is
// needed, and a damaged one is not looked at further.
std::string FindListedPacket(const CommandLine& command_line, const std::string& packet) {
  if (IsPacketPath(packet)) return FindFileIgnoringCase(packet);
  std::string packet_dir;
  if (command_line.PacketDir) {
    packet_dir = WithEndSlash(*command_line.PacketDir);
  } else if (std::string config = FindFileIgnoringCase("marbex2.cfg"); !config.empty()) {
    try {
      packet_dir = ReadHostConfig(config).PacketDir;
    } catch (const RunTimeError&) {
    }
  }
  std::string found = packet_dir.empty() ? "" : FindFileIgnoringCase(packet_dir + packet);
  return found.empty() ? FindFileIgnoringCase(packet) : found;
}

// qwkx --list PACKET...: each packet unpacked into a private directory of this run and listed;
// no marbex2.cfg, work directory or lock. Several packets are headed by their names.
void ListPackets(const CommandLine& command_line) {
  const std::vector<std::string>& packets = command_line.Args;
  PrivateDir work;
  int first_failure = 0;
  for (const std::string& packet : packets) {
    DriverState state;
    state.Run.WorkDir = work.Path();
    state.Args = {packet};
    if (packets.size() > 1) {
      if (&packet != &packets.front()) ConsoleWriteLine();
      ConsoleWriteFileName(packet);
      ConsoleWriteLine(":");
    }
    int failure = RunOneOfSeveral(&state, [&] {
      EmptyWorkDir(state.Run.WorkDir);
      state.PacketPath = FindListedPacket(command_line, packet);
      if (state.PacketPath.empty()) throw ProgramExit{1, "qwkx: there is no packet " + Shown(packet)};
      Unpack(&state);
      ListPacket(&state);
      EmptyWorkDir(state.Run.WorkDir);
    });
    if (first_failure == 0) first_failure = failure;
  }
  if (first_failure != 0) throw ProgramExit{first_failure};
}

// Sets StartDir, WorkDir, PacketDir and OutputDir from the options and, unless both directory
// options are given, marbex2.cfg. Empty or clashing directories end the run with exit code 1
// before anything is touched.
void SetUpDirectories(const CommandLine& command_line, const std::string& start_dir,
                      DriverState* state) {
  state->Run.StartDir = start_dir;
  state->Run.WorkDir = start_dir + "/" + kWorkDir + "/";
  if (command_line.WorkDir) {
    RefuseEmpty("--work-dir", *command_line.WorkDir, "name a directory");
    state->Run.WorkDir = WithEndSlash(*command_line.WorkDir);
    if (state->Run.WorkDir[0] != '/') state->Run.WorkDir = start_dir + "/" + state->Run.WorkDir;
  }
  if (!command_line.PacketDir || !command_line.OutputDir) {
    std::string config_path = start_dir + "/marbex2.cfg";
    HostConfig config = ReadHostConfig(config_path);
    const std::string fix = "write the file again with qwkx-make-host-config PACKETDIR OUTPUTDIR";
    state->Run.PacketDir = config.PacketDir;
    if (!command_line.PacketDir)
      RefuseEmpty("PacketDir in " + Shown(config_path), state->Run.PacketDir, fix + " or give --packet-dir");
    state->Run.OutputDir = StripChar(StripMode::kEverywhere, ' ', config.OutputDir);
    if (!command_line.OutputDir)
      RefuseEmpty("OutputDir in " + Shown(config_path), state->Run.OutputDir, fix + " or give --output-dir");
    state->Run.OutputDir = WithEndSlash(state->Run.OutputDir);
  }
  if (command_line.PacketDir) {
    RefuseEmpty("--packet-dir", *command_line.PacketDir, "name a directory");
    state->Run.PacketDir = WithEndSlash(*command_line.PacketDir);
  }
  if (command_line.OutputDir) {
    RefuseEmpty("--output-dir", *command_line.OutputDir, "name a directory");
    state->Run.OutputDir = WithEndSlash(*command_line.OutputDir);
  }
  // Emptying the work directory deletes its *.dat and *.ndx files, and unpacking writes such
  // files there: never among the packets, the output files or the BBS directory's own.
  const struct {
    const char* name;
    const std::string& dir;
  } kOthers[] = {{"start", start_dir}, {"packet", state->Run.PacketDir}, {"output", state->Run.OutputDir}};
  for (const auto& other : kOthers) {
    if (IsSameDirectory(state->Run.WorkDir, other.dir)) {
      throw ProgramExit{1, "qwkx: the work directory " + Shown(state->Run.WorkDir) + " is the " +
                               other.name + " directory, whose files emptying it would delete; " +
                               "name a directory of its own with --work-dir"};
    }
  }
}

}  // namespace

void EmptyWorkDir(const std::string& work_dir) {
  FindSearch search;
  DirEntry entry;
  DosError rc = FindFirst(work_dir + "*.*", 0, &search, &entry);
  if (rc == kDosPathNotFound) {
    ConsoleWriteLine("I'm sorry, I can't find the correct path.");
    std::string dir = work_dir.substr(0, work_dir.size() - 1);
    FindSearch dir_search;
    DirEntry dir_entry;
    if (FindFirst(dir, kAttrAnyEntry, &dir_search, &dir_entry) == kDosOk && !(dir_entry.Attr & kAttrDirectory)) {
      throw ProgramExit{1, "qwkx: the work directory " + Shown(dir) +
                               " is not a directory; put a directory in its place or name another with --work-dir"};
    }
    throw ProgramExit{1, "qwkx: the work directory " + Shown(dir) + " does not exist; create it (mkdir " +
                             Shown(dir) + ") or name another with --work-dir"};
  }
  // A work directory that cannot be listed cannot be emptied: files of an earlier packet
  // would be taken for this one's.
  if (rc == kDosAccessDenied) ThrowRunTimeError(kErrAccessDenied, work_dir);
  // Only what a packet can leave there goes; whatever else an operator keeps there stays.
  for (; rc == kDosOk; rc = FindNext(&search, &entry)) {
    if (IsPacketMemberName(entry.Name)) DeleteFile(work_dir + entry.Name);
  }
}

namespace {

// The conference's whole name as control.dat gives it, blanks at its ends removed; "" when it lists
// none.
std::string ConferenceName(const DriverState& state) {
  return StripChar(StripMode::kBothEnds, ' ', state.Chosen ? state.Chosen->FullName : state.GivenConferenceName);
}

// The pass's line: "EXAMPLE.004: 13 messages", those its file had already, and the votes a mail
// format left out.
void WritePassLine(const std::string& output_name, const MailPassCounts& mail) {
  std::string line = ": " + std::to_string(mail.Messages) + " messages";
  if (mail.AlreadyThere > 0) line += ", " + std::to_string(mail.AlreadyThere) + " already there";
  if (mail.Votes > 0) line += ", " + std::to_string(mail.Votes) + (mail.Votes == 1 ? " vote" : " votes") + " left out";
  ConsoleWriteFileName(output_name);
  ConsoleWriteLine(line);
}

// A conference that nothing lists and no message carries: a typing error in a cron line must not
// pass for a conference without mail.
[[noreturn]] void RefuseConferenceNotInPacket(const DriverState& state) {
  throw ProgramExit{1, "qwkx: conference " + std::to_string(ConferenceValue(state)) + " is not in " +
                           EscapedText(state.Args[0])};
}

// The stderr line of a conference that the packet has, but its control.dat does not list.
void SayIfNotListed(const DriverState& state) {
  if (state.ConferenceListed || !state.HasControlFile) return;
  std::fprintf(stderr, "qwkx: %sconference %u is not listed in control.dat\n", EscapedText(state.Label).c_str(),
               unsigned{ConferenceValue(state)});
}

// The extraction of a pass into `output_name`, appended in place or written into a Maildir, and
// its line. `walked`: the conference has no index, and its messages are found while messages.dat
// is read from the packet; false (the output as it was, nothing said) when there were none.
bool ExtractPass(DriverState* state, const std::string& output_name, const std::string& index_path,
                 const std::vector<int64_t>& header_blocks, bool walked) {
  MessagesSource messages{state->Run.WorkDir + "messages.dat"};
  std::unique_ptr<InputFile> index;
  if (!index_path.empty()) index = std::make_unique<InputFile>(index_path);
  const bool streamed = walked || (index && state->DeferredMessages && IndexListsForwards(index.get()));
  if (!streamed) UnpackDeferredMessages(state);
  std::unique_ptr<MemberStream> stream;
  uint64_t handed = 0;
  RunExtraction extract = [&](const MessageSink& sink) {
    if (!walked) ConsoleWriteLine("Working!!!");  // a walked pass says so at its first message
    HeadersDat* headers = PacketHeaders(state);
    auto counted = [&](const MessageRecord& record) {
      if (walked && handed == 0) {
        SayIfNotListed(*state);
        ConsoleWriteLine("Working!!!");
      }
      ++handed;
      sink(record);
    };
    try {
      if (streamed) {
        stream = std::make_unique<MemberStream>(state->PacketPath, state->DeferredMessages);
        messages.Stream = stream.get();
        messages.Size = state->DeferredMessagesSize;
      }
      if (walked)
        return ExtractWalkedMessages(ConferenceValue(*state), messages, counted, headers);
      return index ? ExtractConference(index.get(), messages, counted, headers)
                   : ExtractMessagesAt(header_blocks, messages.Path, counted, headers);
    } catch (const PacketDamaged& damaged) {
      // As for a packet that gave part of its members: the messages before the damage stay.
      std::fprintf(stderr, "%s\n", damaged.Message.c_str());
      state->UnpackFailed = true;
      return handed;
    }
  };
  MailContext context{state->BbsId, ConferenceValue(*state),
                      ConferenceName(*state), "", ""};
  MailPassCounts counts;
  if (state->Run.Format == OutputFormat::kMaildir) {
    counts = WriteMaildir(state->Run.Output, output_name, context, extract, state->Run.Again);
    for (const RecoveryResult& recovery : state->Run.Output->TakeRecoveries()) ReportRecovery(recovery);
  } else {
    // Appended in place; put back as it was if the pass fails, however it fails.
    AppendingFile output(state->Run.Output, output_name);
    ReportRecovery(output.RecoveredBefore());  // a pass killed on this file, in any work directory
    for (const RecoveryResult& recovery : state->Run.Output->TakeRecoveries()) ReportRecovery(recovery);
    std::string tail = output.ReadTail(kEndMarkWindow);
    if (state->Run.Format == OutputFormat::kMbox) {
      output.Begin(0);
      output.Write(MboxSeparatorAfter(tail));
      counts = WriteMbox(&output, context, extract, state->Run.Again);
    } else {
      output.Begin(EndMarksOf(tail));
      std::string text;
      extract([&](const MessageRecord& record) {
        const size_t start = text.size();
        AppendTextMessage(record, &text);
        const std::string_view message(text.data() + start, text.size() - start);
        if (!output.Admit(TextMessageIdentity(record, message), state->Run.Again)) {
          text.resize(start);
          ++counts.AlreadyThere;
          return;
        }
        ++counts.Messages;
        if (text.size() < kOutputPiece) return;
        output.Write(text);
        text.clear();
      });
      output.Write(text);
    }
    if (walked && handed == 0) return false;  // put back as it was
    output.Commit();
  }
  WritePassLine(state->Label + output_name, counts);
  return true;
}

// The output's name in the output directory for the conference `number`.
std::string OutputNameOf(const DriverState& state, const std::string& number) {
  std::string name = state.BbsId + "." + number;
  if (state.Run.Format == OutputFormat::kMbox) name += ".mbox";
  if (state.Run.Format == OutputFormat::kMaildir) name += "/";
  return name;
}

}  // namespace

void RunConferencePass(DriverState* state) {
  if (!ChooseConference(state)) {
    if (state->Label.empty()) ConsoleClear();
    ConsoleWriteFileName(state->Label);
    ConsoleWriteLine("There are no messages in this packet.");
    state->Finished = true;
    return;
  }
  RefuseUnsafe("BBS id", state->BbsId);
  std::string output_name = OutputNameOf(*state, state->ConferenceNumber);
  // The passes of "all" are known before the first: what puts each back is recorded for all of
  // them in one synced commit instead of one each. A Maildir pass has nothing to put back.
  if (state->AllConferences && state->PassesDone == 0 && state->Run.Format != OutputFormat::kMaildir) {
    std::vector<std::string> names;
    for (size_t i : state->Conferences.Offered)
      names.push_back(OutputNameOf(*state, state->Conferences.Conferences[i].Number));
    state->Run.Output->PlanPasses(names, kEndMarkWindow);
  }
  // The passes of "all" keep the lines of the earlier ones on the screen.
  if (state->Label.empty() && (!state->AllConferences || state->PassesDone == 0)) ConsoleClear();
  // The conference list found the index already (no scan of the work directory per pass); a
  // conference that argument 2 names is looked up.
  std::string index_path;
  if (!state->Chosen) {
    index_path = FindFileIgnoringCase(state->Run.WorkDir + state->ConferenceNumber + ".ndx");
  } else if (PathExists(state->Chosen->IndexPath)) {
    index_path = state->Chosen->IndexPath;
  }
  // A conference without an index, in a packet whose messages.dat is read while it is
  // decompressed, is found and extracted in one sweep (not into a Maildir, whose directories the
  // pass makes); whether it is there at all is known at the sweep's end.
  const bool walked = index_path.empty() && state->DeferredMessages && !state->Chosen &&
                      state->Run.Format != OutputFormat::kMaildir;
  std::vector<int64_t> header_blocks;
  if (index_path.empty() && !walked) {
    UnpackDeferredMessages(state);
    header_blocks = MessagesWithoutIndex(*state);
  }
  bool has_messages = !index_path.empty() || !header_blocks.empty() || walked;
  if (!state->ConferenceListed && !has_messages) RefuseConferenceNotInPacket(*state);
  if (!walked) SayIfNotListed(*state);
  auto no_messages = [&] {
    ConsoleWriteFileName(state->Label);
    ConsoleWriteLine("I'm sorry, there are no messages in this conference.");
    state->SkipExtraction = true;
  };
  if (!has_messages) no_messages();
  if (!state->SkipExtraction) {
    try {
      if (!ExtractPass(state, output_name, index_path, header_blocks, walked)) {
        if (!state->ConferenceListed) RefuseConferenceNotInPacket(*state);
        no_messages();
      }
    } catch (const RunTimeError& error) {
      // "all" goes on past a conference whose index or messages.dat is damaged: its pass alone is
      // taken back, and the run ends with the first such failure's code.
      if (!state->AllConferences || error.Code != kErrReadPastEnd) throw;
      std::string reason = FormatRunTimeError(error).substr(std::string_view("qwkx: ").size());
      std::fprintf(stderr, "qwkx: %sconference %u not extracted, nothing written: %s\n",
                   EscapedText(state->Label).c_str(), unsigned{ConferenceValue(*state)}, reason.c_str());
      if (!state->FirstFailure) state->FirstFailure = error.Code;
    }
  }
  ++state->PassesDone;
  if (state->Args.empty()) {
    KeyCode answer = 0;
    WinMessageKey(5, 6, 14, 4, 1, " Is there more I can do for you? (Y/N) ", &answer);
    state->Finished = answer != 'Y' && answer != 'y';
  } else {
    state->Finished = !state->AllConferences || state->PassesDone == state->Conferences.Offered.size();
  }
}

void RunDriver(const CommandLine& command_line, BackgroundTask* ledger_library) {
  if (command_line.List) {
    ListPackets(command_line);
    return;
  }
  std::vector<std::string> args = command_line.Args;
  const bool many = command_line.Conference.has_value();
  if (many && args.empty())
    throw ProgramExit{1, "qwkx: --conference needs at least one PACKET (qwkx --help shows the usage)"};
  if (!many && args.size() > 2) {
    // Ignored, as they always were, so that a caller that passes more still runs; but said.
    std::string ignored;
    for (size_t i = 2; i < args.size(); ++i) ignored += " " + Shown(args[i]);
    std::fprintf(stderr, "qwkx: ignored after PACKET CONFERENCE:%s (several packets: qwkx -c N PACKET...)\n",
                 ignored.c_str());
    args.resize(2);
  }
  // The conference is checked before anything is done.
  std::string conference = many ? *command_line.Conference : args.size() == 2 ? args[1] : "";
  if ((many || args.size() == 2) && UpperText(conference) != "ALL" && ConferenceNumberOf(conference).empty())
    throw ProgramExit{1, "qwkx: the conference number " + Shown(conference) +
                             " is not a decimal number from 0 to 65535 (nor all); nothing was written"};
  DriverState state;
  state.Run.Format = FormatOf(command_line).value_or(OutputFormat::kText);
  state.Run.Again = command_line.Again;
  std::string start_dir = CurrentDirectory();
  ConsoleClear();
  SetUpDirectories(command_line, start_dir, &state);
  if (!many && !args.empty()) RefusePacketInWorkDir(state, PacketPathOf(state, args[0]));
  UniqueFd lock;  // before the run: held until the run has settled what it found and is done
  // Every pass of the run, of every packet, under one journal, made durable together at the end.
  // Its ledger opens while the work directory is taken and the packet unpacks.
  OutputRun output_run(state.Run.OutputDir, state.Run.WorkDir + kJournalName);
  state.Run.Output = &output_run;
  output_run.OpenLedgerAhead(ledger_library);
  lock = TakeWorkDir(state, command_line.Wait);
  EmptyWorkDir(state.Run.WorkDir);
  output_run.WorkDirTaken();
  ConsoleClear();
  if (many) {
    RunEachPacket(state, args, conference);
    BackgroundTask::EndIdleThreads();
    return;
  }
  state.Args = args;
  state.AllConferences = args.size() == 2 && UpperText(conference) == "ALL";
  RunPacket(&state);
  output_run.Finish();
  // The run's side tasks are done: their threads end while the run is taken down.
  BackgroundTask::EndIdleThreads();
  if (state.FirstFailure) throw ProgramExit{state.FirstFailure};
  ConsoleWriteLine("Done.");
  // What a damaged packet held past its damage was not extracted: that is no success.
  if (state.UnpackFailed) throw ProgramExit{1};
}
