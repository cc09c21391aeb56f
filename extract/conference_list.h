// extract/conference_list.h: the conferences offered in the pick list, and the operator's choice.
// A conference is listed when its index file is in the work directory, and choosing its entry
// gives the conference number that names that same index file, so what is listed is what is
// extracted (also for four-digit numbers, whose index is looked for by their first three digits).
#pragma once

#include <string>
#include <vector>

#include "extract/control_file.h"

struct ConferenceList {
  std::vector<std::string> entries;  // the name fitted to 12 characters, a blank, the number
  std::vector<std::string> numbers;  // per entry, the three-character number of its index file
};

// One entry per pair of control.dat, in its order, whose index file (the number right-aligned
// with zeros to three characters, a longer number cut to its first three, then ".ndx") is in
// `work_dir` (which ends with "/"), found as the extraction finds it: whatever its case.
ConferenceList BuildConferenceList(const std::vector<ConferencePair>& pairs, const std::string& work_dir);

// The pick-list settings of the conference choice: Enter and the left button end the list, Esc
// and the right button do not, the box's left border at column 56 and its top at row 1, no tags.
void SetConferencePickSettings();

// Shows the list in the pick list and returns the conference number of the chosen entry.
// The list must not be empty.
std::string PickConference(const ConferenceList& list);
