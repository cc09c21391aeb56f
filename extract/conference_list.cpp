#include "extract/conference_list.h"

#include <unordered_set>

#include "picklist/pick_list.h"
#include "platform/files.h"
#include "toolkit/text.h"

namespace {

constexpr int kEntryWidth = 18;

// The names in `dir` with a-z as A-Z: the work directory is read once, not once per conference
// (control.dat may announce thousands).
std::unordered_set<std::string> UpperCaseNamesIn(const std::string& dir) {
  std::unordered_set<std::string> names;
  FindSearch search;
  DirEntry entry;
  for (DosError rc = FindFirst(dir + "*.*", kAttrAnyEntry, &search, &entry); rc == kDosOk;
       rc = FindNext(&search, &entry))
    names.insert(UpperText(entry.name));
  return names;
}

}  // namespace

ConferenceList BuildConferenceList(const std::vector<ConferencePair>& pairs, const std::string& work_dir) {
  ConferenceList list;
  std::unordered_set<std::string> names = UpperCaseNamesIn(work_dir);
  for (const ConferencePair& pair : pairs) {
    std::string index_number = FitRight(pair.number, 3, '0');
    if (!names.contains(UpperText(index_number + ".ndx"))) continue;
    list.entries.push_back(pair.name + " " + pair.number);
    list.numbers.push_back(index_number);
  }
  return list;
}

void SetConferencePickSettings() {
  PickSettings.PickEndKeys = KeySet().set(kKeyEnter).set(kMouseLeftButton);
  PickSettings.PickEscAllowed = false;
  PickSettings.PickColumn = 56;
  PickSettings.PickTopRow = 1;
  PickSettings.PickTagEnabled = false;
}

std::string PickConference(const ConferenceList& list) {
  PickList(list.entries, kEntryWidth);
  return list.numbers[static_cast<size_t>(PickChosen - 1)];
}
