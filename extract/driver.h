// extract/driver.h: the program's main sequence: host configuration, work directory (locked for
// the run, and an interrupted earlier pass put back), packet, unpacking, the conference passes, and
// the work directory emptied again.
// The run ends by returning after "Done." (exit code 0), by ProgramExit for the program's own
// stops, or by RunTimeError for a file error; the work directory is then left as it is.
#pragma once

#include <string>
#include <vector>

#include "extract/conference_list.h"
#include "extract/options.h"
#include "platform/unique_fd.h"

struct DriverState {
  std::vector<std::string> Args;  // the command line without the program name
  std::string StartDir;           // the current directory at start
  std::string WorkDir;            // the full path of the work directory, ending in "/"
  UniqueFd WorkDirLock;           // holds the work directory's flock for the whole run
  std::string PacketDir;          // put in front of a bare packet name as it stands
  std::string OutputDir;          // ends in "/"
  std::string PacketPath;
  std::string BbsId;
  std::string ConferenceNumber;   // at least three digits: "007", "1234"
  ConferenceList Conferences;     // what the pick list offers, built in the first pass
  const Conference* Chosen = nullptr;  // this pass's entry of `Conferences`; null when argument 2 names it
  bool AllConferences = false;    // argument 2 is "all": one pass per offered conference
  size_t PassesDone = 0;
  bool FirstChoice = true;
  bool SkipExtraction = false;
  bool UnpackFailed = false;      // the packet could not be read whole
  // messages.dat left in the packet, to be read from it while it is decompressed or written into
  // the work directory when a pass needs it: its place among the members (0: none left there).
  int DeferredMessages = 0;
  uint64_t DeferredMessagesSize = 0;
  bool Finished = false;
};

// The directories come from the options and, unless both -p and -o are given, marbex2.cfg; a
// missing marbex2.cfg, an empty or clashing directory, or a work directory that holds the packet
// ends the run with exit code 1 before anything is touched. With List (qwkx --list PACKET) the packet is unpacked and its conferences
// listed on the console instead of extracted; no "Done." follows.
void RunDriver(const CommandLine& command_line);

// Deletes what a packet leaves in `work_dir`: its normal files named *.dat or *.ndx, in any case
// (read-only ones end the program with error 5). Other files, and the hidden journal of an
// append, stay. A missing work directory writes "I'm sorry, I can't find the
// correct path.", names the path and the fix on stderr and ends the run with exit code 1.
void EmptyWorkDir(const std::string& work_dir);

// One pass of the conference loop: the choice, the output file and the extraction, appended in
// place. A failed pass leaves the output file exactly as it was.
void RunConferencePass(DriverState* state);
