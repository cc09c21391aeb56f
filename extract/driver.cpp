#include "extract/driver.h"

#include <cstdio>
#include <set>

#include "dirmenu/dir_menu.h"
#include "extract/conference_list.h"
#include "packet/control_file.h"
#include "extract/extract_conference.h"
#include "extract/file_names.h"
#include "extract/host_config.h"
#include "packet/message_walk.h"
#include "packet/text_reader.h"
#include "platform/dos_names.h"
#include "platform/escaped_text.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/run_time_error.h"
#include "platform/unpack.h"
#include "toolkit/console.h"
#include "toolkit/keys.h"
#include "toolkit/screen_session.h"
#include "toolkit/text.h"
#include "toolkit/winkit.h"
#include "writers/text_writer.h"

namespace {

constexpr char kWorkDir[] = "q-work";
// Hidden, so that emptying the work directory leaves it.
constexpr char kJournalName[] = ".qwkx-append-journal";
constexpr char kEndMark = 26;
constexpr size_t kEndMarkWindow = 128;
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
                              : " in the packet directory " + Shown(state->PacketDir);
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
  DirectoryMenu(&name, state->PacketDir + mask, &code);
  ConsoleWriteLine(LongToText(static_cast<int16_t>(code)));
  // A menu that could not start chose nothing: the run ends here, not at unpacking "".
  if (code == kDirMenuNoMemory) {
    ConsoleWriteLine("Not enough memory to initialize Directory Menu");
    throw ProgramExit{1, "qwkx: out of memory listing " + EscapedText(state->PacketDir) +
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

// A messages.dat from this size on is read from the packet while it is decompressed, when the
// pass allows it, instead of being written into the work directory and read back.
constexpr uint64_t kStreamMessagesFrom = 1024 * 1024;

void TakeUnpackResult(DriverState* state, const UnpackResult& result) {
  for (const std::string& line : result.Skipped) std::fprintf(stderr, "%s\n", line.c_str());
  switch (result.Status) {
    case UnpackStatus::kDone:
      break;
    case UnpackStatus::kUnreadable:
      // The run goes on: a packet that gave nothing fails at control.dat in the first pass, and
      // one that gave part of its members is extracted as far as they go.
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

std::string WorkDirPath(const DriverState& state) { return state.WorkDir.substr(0, state.WorkDir.size() - 1); }

// `defer_messages`: a run of one conference may read a large messages.dat from the packet itself.
void Unpack(DriverState* state, bool defer_messages) {
  UnpackResult result = defer_messages
                            ? UnpackPacket(state->PacketPath, WorkDirPath(*state), "messages.dat", kStreamMessagesFrom)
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

// Reads control.dat in the first pass: BbsId, and the conference list when the pick list or
// "all" needs it.
void ReadControlFile(DriverState* state, bool build_list) {
  SetConferencePickSettings();
  InputFile file(state->WorkDir + "control.dat");
  TextReader reader(&file);
  ControlFile control = ParseControlFile(&reader, true);
  state->BbsId = control.BbsId;
  if (build_list) {
    state->Conferences = BuildConferenceList(control.Pairs, state->WorkDir);
    if (state->AllConferences) PassEachNumberOnce(&state->Conferences);
  } else {
    const std::string& number = state->ConferenceNumber;
    bool listed = std::ranges::any_of(
        control.Pairs, [&number](const ConferencePair& pair) { return ConferenceNumberOf(pair) == number; });
    if (!listed) std::fprintf(stderr, "qwkx: conference %lu is not listed in control.dat\n", std::stoul(number));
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

// The messages of this pass's conference when it has no index file: those the list's walk found,
// or for a conference named by argument 2 a walk of messages.dat for it alone.
std::vector<int64_t> MessagesWithoutIndex(const DriverState& state) {
  if (state.Chosen) return state.Chosen->HeaderBlocks;
  auto number = static_cast<uint16_t>(std::stoul(state.ConferenceNumber));
  auto found = WalkMessages(state.WorkDir + "messages.dat", {number});
  return found.empty() ? std::vector<int64_t>{} : found.begin()->second;
}

// qwkx --list: the BBS id and one line per conference of control.dat.
void ListPacket(DriverState* state) {
  ReadControlFile(state, true);
  ConsoleWriteLine("BBS id: " + EscapedText(state->BbsId));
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
  std::string start = state.StartDir + "/";
  bool below = state.WorkDir.starts_with(start);
  return EscapedText(below ? state.WorkDir.substr(start.size()) : state.WorkDir);
}

// One line on stderr for a pass that an earlier run left half done and that was dealt with.
void ReportRecovery(const RecoveryResult& recovery) {
  std::string shown = EscapedText(recovery.Path);
  if (recovery.Outcome == Recovery::kPutBack)
    std::fprintf(stderr, "qwkx: %s put back as it was before an interrupted run\n", shown.c_str());
  if (recovery.Outcome == Recovery::kChanged)
    std::fprintf(stderr,
                 "qwkx: %s not put back after an interrupted run: it was replaced or cut since\n",
                 shown.c_str());
}

// The packet that a PACKET argument names: a path, or a name in the packet directory.
std::string PacketPathOf(const DriverState& state, const std::string& packet) {
  return IsPacketPath(packet) ? packet : state.PacketDir + packet;
}

// Unpacking into the packet's own directory, and emptying it, would change the packet's
// neighbours (or the packet itself, named *.dat): refused before anything is touched, however
// the two directories are spelled.
void RefusePacketInWorkDir(const DriverState& state, const std::string& packet_path) {
  if (!IsInDirectory(packet_path, state.WorkDir)) return;
  throw ProgramExit{1, "qwkx: the work directory " + Shown(state.WorkDir) + " holds the packet " +
                           Shown(packet_path) + "; name a directory of its own with --work-dir"};
}

// Where the work directory is first used: one run at a time holds it, and a pass that an earlier
// run left half done (killed, or the machine down) is put back before anything else.
void TakeWorkDir(DriverState* state) {
  bool busy = false;
  state->WorkDirLock = LockDirectory(state->WorkDir, &busy);
  if (busy)
    throw ProgramExit{1, "qwkx: " + WorkDirShown(*state) + " is in use by another qwkx run"};
  if (!state->WorkDirLock.IsOpen()) return;  // missing: the emptying says so
  ReportRecovery(RecoverAppend(state->WorkDir + kJournalName));
}

// Sets StartDir, WorkDir, PacketDir and OutputDir from the options and, unless both directory
// options are given, marbex2.cfg. Empty or clashing directories end the run with exit code 1
// before anything is touched.
void SetUpDirectories(const CommandLine& command_line, const std::string& start_dir,
                      DriverState* state) {
  state->StartDir = start_dir;
  state->WorkDir = start_dir + "/" + kWorkDir + "/";
  if (command_line.WorkDir) {
    RefuseEmpty("--work-dir", *command_line.WorkDir, "name a directory");
    state->WorkDir = WithEndSlash(*command_line.WorkDir);
    if (state->WorkDir[0] != '/') state->WorkDir = start_dir + "/" + state->WorkDir;
  }
  if (!command_line.PacketDir || !command_line.OutputDir) {
    std::string config_path = start_dir + "/marbex2.cfg";
    HostConfig config = ReadHostConfig(config_path);
    const std::string fix = "write the file again with qwkx-make-host-config PACKETDIR OUTPUTDIR";
    state->PacketDir = config.PacketDir;
    if (!command_line.PacketDir)
      RefuseEmpty("PacketDir in " + Shown(config_path), state->PacketDir, fix + " or give --packet-dir");
    state->OutputDir = StripChar(StripMode::kEverywhere, ' ', config.OutputDir);
    if (!command_line.OutputDir)
      RefuseEmpty("OutputDir in " + Shown(config_path), state->OutputDir, fix + " or give --output-dir");
    state->OutputDir = WithEndSlash(state->OutputDir);
  }
  if (command_line.PacketDir) {
    RefuseEmpty("--packet-dir", *command_line.PacketDir, "name a directory");
    state->PacketDir = WithEndSlash(*command_line.PacketDir);
  }
  if (command_line.OutputDir) {
    RefuseEmpty("--output-dir", *command_line.OutputDir, "name a directory");
    state->OutputDir = WithEndSlash(*command_line.OutputDir);
  }
  // Emptying the work directory deletes its *.dat and *.ndx files, and unpacking writes such
  // files there: never among the packets, the output files or the BBS directory's own.
  const struct {
    const char* name;
    const std::string& dir;
  } kOthers[] = {{"start", start_dir}, {"packet", state->PacketDir}, {"output", state->OutputDir}};
  for (const auto& other : kOthers) {
    if (IsSameDirectory(state->WorkDir, other.dir)) {
      throw ProgramExit{1, "qwkx: the work directory " + Shown(state->WorkDir) + " is the " +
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
    if (DosMaskMatch(entry.Name, "*.dat") || DosMaskMatch(entry.Name, "*.ndx"))
      DeleteFile(work_dir + entry.Name);
  }
}

void RunConferencePass(DriverState* state) {
  if (!ChooseConference(state)) {
    ConsoleClear();
    ConsoleWriteLine("There are no messages in this packet.");
    state->Finished = true;
    return;
  }
  RefuseUnsafe("BBS id", state->BbsId);
  std::string output_name = state->BbsId + "." + state->ConferenceNumber;
  std::string output_path = state->OutputDir + output_name;
  // The passes of "all" keep the lines of the earlier ones on the screen.
  if (!state->AllConferences || state->PassesDone == 0) ConsoleClear();
  std::string index_path = FindFileIgnoringCase(state->WorkDir + state->ConferenceNumber + ".ndx");
  std::vector<int64_t> header_blocks;
  if (index_path.empty()) {
    UnpackDeferredMessages(state);
    header_blocks = MessagesWithoutIndex(*state);
  }
  if (index_path.empty() && header_blocks.empty()) {
    ConsoleWriteLine("I'm sorry, there are no messages in this conference.");
    state->SkipExtraction = true;
  }
  if (!state->SkipExtraction) {
    // Appended in place; put back as it was if the pass fails, however it fails.
    AppendingFile output(output_path, state->WorkDir + kJournalName);
    ReportRecovery(output.RecoveredBefore());  // a pass killed on this file in another work directory
    MessagesSource messages{state->WorkDir + "messages.dat"};
    std::unique_ptr<InputFile> index;
    if (!index_path.empty()) index = std::make_unique<InputFile>(index_path);
    std::unique_ptr<MemberStream> stream;
    if (index && state->DeferredMessages && IndexListsForwards(index.get())) {
      stream = std::make_unique<MemberStream>(state->PacketPath, state->DeferredMessages);
      messages.Stream = stream.get();
      messages.Size = state->DeferredMessagesSize;
    } else {
      UnpackDeferredMessages(state);
    }
    output.Begin(EndMarksOf(output.ReadTail(kEndMarkWindow)));
    std::string text;
    auto write = [&output, &text](const MessageRecord& record) {
      AppendTextMessage(record, &text);
      if (text.size() < kOutputPiece) return;
      output.Write(text);
      text.clear();
    };
    ConsoleWriteLine("Working!!!");
    uint64_t count = 0;
    try {
      count = index ? ExtractConference(index.get(), messages, write)
                    : ExtractMessagesAt(header_blocks, messages.Path, write);
    } catch (const PacketDamaged& damaged) {
      // As for a packet that gave part of its members: the messages before the damage are kept.
      std::fprintf(stderr, "%s\n", damaged.Message.c_str());
      state->UnpackFailed = true;
    }
    output.Write(text);
    output.Commit();
    if (state->AllConferences) {
      ConsoleWriteFileName(output_name);
      ConsoleWriteLine(": " + std::to_string(count) + " messages");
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

void RunDriver(const CommandLine& command_line) {
  const std::vector<std::string>& args = command_line.Args;
  DriverState state;
  state.Args = args;
  // A conference argument is checked before anything is done.
  if (args.size() >= 2) {
    state.AllConferences = UpperText(args[1]) == "ALL";
    if (!state.AllConferences && ConferenceNumberOf(args[1]).empty())
      throw ProgramExit{1, "qwkx: the conference number " + Shown(args[1]) +
                               " is not a decimal number from 0 to 65535 (nor all); nothing was written"};
  }
  std::string start_dir = CurrentDirectory();
  ConsoleClear();
  SetUpDirectories(command_line, start_dir, &state);
  if (!args.empty()) RefusePacketInWorkDir(state, PacketPathOf(state, args[0]));
  TakeWorkDir(&state);
  EmptyWorkDir(state.WorkDir);
  ConsoleClear();
  if (!args.empty()) state.PacketPath = FindFileIgnoringCase(PacketPathOf(state, args[0]));
  if (state.PacketPath.empty()) {
    state.PacketPath = ChoosePacket(&state, "*.qw?");
    // A name typed in the menu is found as DOS found it, whatever its case.
    std::string on_disk = FindFileIgnoringCase(state.PacketPath);
    if (!on_disk.empty()) state.PacketPath = on_disk;
    RefusePacketInWorkDir(state, state.PacketPath);
  }
  Unpack(&state, !command_line.List && args.size() >= 2 && !state.AllConferences);
  if (command_line.List) {
    ListPacket(&state);
  } else {
    while (!state.Finished) RunConferencePass(&state);
  }
  EmptyWorkDir(state.WorkDir);
  if (!command_line.List) ConsoleWriteLine("Done.");
  // What a damaged packet held past its damage was not extracted: that is no success.
  if (state.UnpackFailed) throw ProgramExit{1};
}
