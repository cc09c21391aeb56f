// extract/driver.h: the program's main sequence: host configuration, work directory (locked for
// the run, and an interrupted earlier pass put back), packet, unpacking, the conference passes, and
// the work directory emptied again.
// The run ends by returning after "Done." (exit code 0), by ProgramExit for the program's own
// stops, or by RunTimeError for a file error; the work directory is then left as it is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "extract/conference_list.h"
#include "extract/options.h"
#include "packet/headers_dat.h"
#include "platform/file_io.h"

// What the run sets up once, for every packet it passes.
struct RunSettings {
  std::string StartDir;           // the current directory at start
  std::string WorkDir;            // the full path of the work directory, ending in "/"
  std::string PacketDir;          // put in front of a bare packet name as it stands
  std::string OutputDir;          // ends in "/"
  OutputRun* Output = nullptr;    // the run's passes, of every packet: their ledger and journal
  OutputFormat Format = OutputFormat::kText;
  bool Again = false;             // --again: the ledger admits every message
};

struct DriverState {
  RunSettings Run;
  std::vector<std::string> Args;  // the command line without the program name
  std::string PacketPath;
  std::string BbsId;
  std::string ConferenceNumber;   // at least three digits: "007", "1234"
  bool HasControlFile = true;     // false: the conferences and the BBS id come from elsewhere
  std::unique_ptr<HeadersDat> Headers;  // the packet's HEADERS.DAT (maybe none), once it is read
  ConferenceList Conferences;     // what the pick list offers, built in the first pass
  std::string GivenConferenceName;  // control.dat's whole name of the conference argument 2 names
  const Conference* Chosen = nullptr;  // this pass's entry of `Conferences`; null when argument 2 names it
  bool AllConferences = false;    // argument 2 is "all": one pass per offered conference
  int FirstFailure = 0;           // "all": the exit code of the first pass whose packet data failed
  bool ConferenceListed = true;   // control.dat lists the conference that argument 2 names
  // With -c, one of several packets: "PACKET: " in front of the lines that report its passes, and
  // the screen is not cleared, so the lines of all packets stay.
  std::string Label;
  size_t PassesDone = 0;
  bool FirstChoice = true;
  bool SkipExtraction = false;
  bool UnpackFailed = false;      // the packet could not be read whole
  // messages.dat left in the packet, to be read from it while it is decompressed or written into
  // the work directory when a pass needs it: its place among the members (0: none left there).
  int DeferredMessages = 0;
  uint64_t DeferredMessagesSize = 0;
  int MembersUnpacked = 0;        // into the work directory
  bool Finished = false;
};

// The directories come from the options and, unless both -p and -o are given, marbex2.cfg; a
// missing marbex2.cfg, an empty or clashing directory, or a work directory that holds the packet
// ends the run with exit code 1 before anything is touched. With -c every operand is a packet,
// each one unpacked, passed and emptied in turn under the one lock; a packet that fails gets its
// line on stderr, the run goes on and ends with the first failure's exit code. With List
// (qwkx --list PACKET...) each packet is unpacked into a private directory and its conferences
// listed: no marbex2.cfg, work directory or lock. `ledger_library`, when given: SQLite starting
// on a side thread (StartLedgerLibrary), on which the ledger then opens.
void RunDriver(const CommandLine& command_line, BackgroundTask* ledger_library = nullptr);

// Deletes what a packet leaves in `work_dir`: its normal files named *.dat or *.ndx, DOOR.ID or
// TOREADER.EXT, in any case (read-only ones end the program with error 5). Other files, and the
// hidden journal of an append, stay. A missing work directory writes "I'm sorry, I can't find the
// correct path.", names the path and the fix on stderr and ends the run with exit code 1.
void EmptyWorkDir(const std::string& work_dir);

// One pass of the conference loop: the choice, the output file and the extraction, appended in
// place. A failed pass leaves the output file exactly as it was.
void RunConferencePass(DriverState* state);
