// Fuzzes control.dat: BbsId, the conference count and the pairs, then the conference list and the
// conference numbers built from them. Any bytes give either error 106 (a count that is not a
// number) or a file read within its limits; nothing else may go wrong.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "extract/conference_list.h"
#include "packet/control_file.h"
#include "extract/file_names.h"
#include "packet/text_reader.h"
#include "platform/run_time_error.h"
#include "tests/support/temp_dir.h"

namespace {
const std::string kIndexNumbers[] = {"000", "001", "007", "123", "999"};

// A work directory with a few index files, so that the list keeps some conferences.
const std::string& WorkDir() {
  static TempDir* dir = [] {
    auto* d = new TempDir;
    for (const char* name : {"000.ndx", "001.ndx", "007.NDX", "123.ndx", "999.ndx"})
      WriteFileBytes(d->File(name), "");
    WriteFileBytes(d->File("002.dat"), "");
    std::atexit([] { delete dir; });
    return d;
  }();
  static const std::string path = dir->path + "/";
  return path;
}

void Check(bool holds) {
  if (!holds) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& work_dir = WorkDir();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  ControlFile control;
  try {
    TextReader reader(bytes, "control.dat");
    control = ParseControlFile(&reader, true);
  } catch (const RunTimeError& error) {
    Check(error.Code == kErrBadNumber);
    return 0;
  }
  Check(control.BbsId.size() <= 255 && control.BbsId.find_first_of("\r\x1a") == std::string::npos);
  int expected_pairs = static_cast<int16_t>(static_cast<uint16_t>(control.Count + 1));
  Check(control.Pairs.size() == static_cast<size_t>(expected_pairs < 0 ? 0 : expected_pairs));
  for (const ConferencePair& pair : control.Pairs) {
    Check(pair.Number.size() <= 255 && pair.Number.find(' ') == std::string::npos);
    Check(pair.Name.size() == 12);
    std::string number = ConferenceNumberOf(pair.Number);
    Check(number.empty() || (number.size() >= 3 && number.size() <= 5 &&
                             number.find_first_not_of("0123456789") == std::string::npos));
  }
  UnsafeNamePartReason(control.BbsId);
  ConferenceList list = BuildConferenceList(control.Pairs, work_dir);
  Check(list.Conferences.size() == control.Pairs.size() && list.Offered.size() <= control.Pairs.size());
  for (size_t i : list.Offered) {
    const Conference& conference = list.Conferences[i];
    Check(ConferenceEntry(conference).size() <= 18);
    // What is listed is what is extracted: the chosen number names an index file that is there
    // (the work directory has no messages.dat to find others in).
    Check(std::find(std::begin(kIndexNumbers), std::end(kIndexNumbers), conference.Number) != std::end(kIndexNumbers));
  }
  ConferenceListing(list);
  return 0;
}
