// extract/driver.h: the program's main sequence: host configuration, work directory (locked for
// the run, and an interrupted earlier pass put back), packet, unpacking, the conference passes, and
// the work directory emptied again.
// The run ends by returning after "Done." (exit code 0), by ProgramExit for the program's own
// stops, or by RunTimeError for a file error; the work directory is then left as it is.
#pragma once

#include <string>
#include <vector>

#include "extract/conference_list.h"
#include "platform/unique_fd.h"

struct DriverState {
  std::vector<std::string> args;  // the command line without the program name
  std::string StartDir;           // the current directory at start
  std::string WorkDir;            // the work directory, a full path ending in "/"
  UniqueFd WorkDirLock;           // holds the work directory's flock for the whole run
  std::string PacketDir;
  std::string OutputDir;
  std::string PacketPath;
  std::string BbsId;
  std::string ConferenceNumber;
  ConferenceList conferences;     // what the pick list offers, built in the first pass
  bool FirstChoice = true;
  bool SkipExtraction = false;
  bool UnpackFailed = false;      // the packet could not be read whole
  bool Finished = false;
};

void RunDriver(const std::vector<std::string>& args);

// Deletes the normal files of `work_dir` (read-only ones end the program with error 5); the
// hidden journal of an append stays. A missing work directory writes "I'm sorry, I can't find the
// correct path." and exits with 0.
void EmptyWorkDir(const std::string& work_dir);

// One pass of the conference loop: the choice, the output file and the extraction, appended in
// place. A failed pass leaves the output file exactly as it was.
void RunConferencePass(DriverState* state);
