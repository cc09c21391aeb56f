#include "extract/driver.h"

#include <cstdio>

#include "dirmenu/dir_menu.h"
#include "extract/conference_list.h"
#include "extract/control_file.h"
#include "extract/extract_conference.h"
#include "extract/file_names.h"
#include "extract/host_config.h"
#include "extract/text_reader.h"
#include "platform/escaped_text.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/run_time_error.h"
#include "platform/unpack.h"
#include "toolkit/console.h"
#include "toolkit/keys.h"
#include "toolkit/text.h"
#include "toolkit/winkit.h"

namespace {

constexpr char kWorkDirName[] = "/q-work/";
// Hidden, so that emptying the work directory leaves it.
constexpr char kJournalName[] = ".qwkx-append-journal";
constexpr char kEndMark = 26;
constexpr size_t kEndMarkWindow = 128;

// A text as it can be shown in a message line, quoted: control bytes, quotes and backslashes as
// \xNN.
std::string Shown(std::string_view text) { return "\"" + EscapedText(text, "\"\\") + "\""; }

// Choosing the packet or the conference is a dialog; without a terminal it cannot be shown.
[[noreturn]] void NeedDialog(const std::string& what, const std::string& instead) {
  throw ProgramExit{1, "qwkx: " + what + " needs a terminal (stdin and stdout); " + instead};
}

// The packet chosen in the Directory Menu on PacketDir + mask. Esc ends the run; with the other
// codes the run goes on with what the menu gave (empty when nothing was chosen).
std::string ChoosePacket(DriverState* state, const std::string& mask) {
  if (!ConsoleHasScreen()) {
    std::string what = state->args.empty()
                           ? "choosing the packet in the Directory Menu"
                           : "there is no packet " + Shown(state->args[0]) + " in the packet directory " +
                                 Shown(state->PacketDir) + ", and choosing one in the Directory Menu";
    NeedDialog(what, "name a packet of the packet directory: qwkx PACKET CONFERENCE");
  }
  DirMenuSettings.ShortColumns = 5;
  DirMenuSettings.TopRow = 1;
  DirMenuSettings.AllowFormatToggle = false;
  std::string name;
  int16_t code = kDirMenuChosen;
  DirectoryMenu(&name, state->PacketDir + mask, &code);
  ConsoleWriteLine(LongToText(code));
  if (code == kDirMenuNoMemory) {
    ConsoleWriteLine("Not enough memory to initialize Directory Menu");
    state->SkipExtraction = true;
  }
  WinCursorGoto(1, 1);
  if (code == kDirMenuEscaped) {
    ConsoleWrite("You escaped!");
    throw ProgramExit{0};
  }
  ConsoleWrite("You selected file " + name);
  return name;
}

void Unpack(DriverState* state) {
  UnpackResult result = UnpackPacket(state->PacketPath, state->WorkDir);
  for (const std::string& line : result.skipped) std::fprintf(stderr, "%s\n", line.c_str());
  switch (result.status) {
    case UnpackStatus::kDone:
      break;
    case UnpackStatus::kUnreadable:
      // The run goes on: a packet that gave nothing fails at control.dat in the first pass, and
      // one that gave part of its members is extracted as far as they go.
      std::fprintf(stderr, "%s\n", result.message.c_str());
      state->UnpackFailed = true;
      break;
    case UnpackStatus::kOutOfMemory:
      ConsoleWriteLine();
      ConsoleWriteLine("Sorry, not enough memory to uncommpress the .QWK");
      // What was left of the dynamic memory: nothing, as it ran out.
      ConsoleWriteLine("0 Bytes Available");
      throw ProgramExit{0};
    case UnpackStatus::kInterrupted:
      CheckBreak();  // the Ctrl-C that stopped it
      break;
  }
}

// Sets the conference number of this pass: from argument 2, or the choice in the pick list, which
// the first pass builds. False when the packet has no conference to offer.
bool ChooseConference(DriverState* state) {
  bool conference_given = state->args.size() >= 2;
  if (state->FirstChoice) {
    SetConferencePickSettings();
    InputFile file(state->WorkDir + "control.dat");
    TextReader reader(&file);
    ControlFile control = ParseControlFile(&reader, !conference_given);
    state->BbsId = control.BbsId;
    state->conferences = BuildConferenceList(control.pairs, state->WorkDir);
    state->FirstChoice = false;
  }
  if (conference_given) {
    state->ConferenceNumber = ConferenceNumberOf(state->args[1]);
    return true;
  }
  if (state->conferences.entries.empty()) return false;
  if (!ConsoleHasScreen()) {
    NeedDialog("choosing the conference in the pick list",
               "give the conference number too: qwkx PACKET CONFERENCE");
  }
  state->ConferenceNumber = PickConference(state->conferences);
  return true;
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

// Where the work directory is first used: one run at a time holds it, and a pass that an earlier
// run left half done (killed, or the machine down) is put back before anything else.
void TakeWorkDir(DriverState* state) {
  bool busy = false;
  state->WorkDirLock = LockDirectory(state->WorkDir, &busy);
  if (busy)
    throw ProgramExit{1, "qwkx: " + WorkDirShown(*state) + " is in use by another qwkx run"};
  if (!state->WorkDirLock.IsOpen()) return;  // missing: the emptying says so
  RecoveryResult recovery = RecoverAppend(state->WorkDir + kJournalName);
  std::string shown = EscapedText(recovery.path);
  if (recovery.outcome == Recovery::kPutBack)
    std::fprintf(stderr, "qwkx: %s put back as it was before an interrupted run\n", shown.c_str());
  if (recovery.outcome == Recovery::kChanged)
    std::fprintf(stderr,
                 "qwkx: %s not put back after an interrupted run: it was replaced or cut since\n",
                 shown.c_str());
}

}  // namespace

void EmptyWorkDir(const std::string& work_dir) {
  FindSearch search;
  DirEntry entry;
  int rc = FindFirst(work_dir + "*.*", 0, &search, &entry);
  if (rc == kDosPathNotFound) {
    ConsoleWriteLine("I'm sorry, I can't find the correct path.");
    throw ProgramExit{0};
  }
  // A work directory that cannot be listed cannot be emptied: files of an earlier packet
  // would be taken for this one's.
  if (rc == kDosAccessDenied) ThrowRunTimeError(kErrAccessDenied, work_dir);
  for (; rc == kDosOk; rc = FindNext(&search, &entry)) DeleteFile(work_dir + entry.name);
}

void RunConferencePass(DriverState* state) {
  if (!ChooseConference(state)) {
    ConsoleClear();
    ConsoleWriteLine("There are no messages in this packet.");
    state->Finished = true;
    return;
  }
  state->OutputDir = StripChar('A', ' ', state->OutputDir);
  RefuseUnsafe("BBS id", state->BbsId);
  RefuseUnsafe("conference number", state->ConferenceNumber);
  std::string output_path = state->OutputDir + "/" + state->BbsId + "." + state->ConferenceNumber;
  ConsoleClear();
  std::string index_path =
      FindFileIgnoringCase(state->WorkDir + state->ConferenceNumber + ".ndx");
  if (index_path.empty()) {
    ConsoleWriteLine("I'm sorry, there are no messages in this conference.");
    state->SkipExtraction = true;
  }
  if (!state->SkipExtraction) {
    // Appended in place; put back as it was if the pass fails, however it fails.
    AppendingFile output(output_path, state->WorkDir + kJournalName);
    InputFile index(index_path);
    output.Begin(EndMarksOf(output.ReadTail(kEndMarkWindow)));
    ConsoleWriteLine("Working!!!");
    ExtractConference(&index, state->WorkDir + "messages.dat",
                      [&output](std::string_view text) { output.Write(text); });
    output.Commit();
  }
  if (state->args.empty()) {
    KeyCode answer = 0;
    WinMessageKey(5, 6, 14, 4, 1, " Is there more I can do for you? (Y/N) ", &answer);
    state->Finished = answer != 'Y' && answer != 'y';
  } else {
    state->Finished = true;
  }
}

void RunDriver(const std::vector<std::string>& args) {
  DriverState state;
  state.args = args;
  state.StartDir = CurrentDirectory();
  state.WorkDir = state.StartDir + kWorkDirName;
  ConsoleClear();
  HostConfig config = ReadHostConfig();
  state.PacketDir = config.PacketDir;
  state.OutputDir = config.OutputDir;
  TakeWorkDir(&state);
  EmptyWorkDir(state.WorkDir);
  ConsoleClear();
  if (!args.empty()) state.PacketPath = FindFileIgnoringCase(state.PacketDir + args[0]);
  if (state.PacketPath.empty()) {
    state.PacketPath = ChoosePacket(&state, "*.qw?");
    // A name typed in the menu is found as DOS found it, whatever its case.
    std::string on_disk = FindFileIgnoringCase(state.PacketPath);
    if (!on_disk.empty()) state.PacketPath = on_disk;
  }
  Unpack(&state);
  while (!state.Finished) RunConferencePass(&state);
  EmptyWorkDir(state.WorkDir);
  ConsoleWriteLine("Done.");
  // What a damaged packet held past its damage was not extracted: that is no success.
  if (state.UnpackFailed) throw ProgramExit{1};
}
