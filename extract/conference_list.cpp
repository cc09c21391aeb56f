/*
 * Works out where the messages of each conference are and prepares what the operator sees of them.
 * BuildConferenceList matches the pairs with index files, looks for the numbered conferences left
 * over in messages.dat, and records in Offered which ones have a source. PickConference leads a
 * choice back to its conference through Offered, while ConferenceListing prints all conferences,
 * offered or not. CountUtf8Messages is a separate pass over a finished list, and the listing shows
 * its counts where they exist.
 */
#include "extract/conference_list.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "packet/headers_dat.h"
#include "packet/message_header.h"
#include "packet/message_walk.h"
#include "packet/packet_conferences.h"
#include "packet/record_number.h"
#include "picklist/pick_list.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/run_time_error.h"
#include "toolkit/console.h"
#include "toolkit/text.h"

namespace {

// A name of 12 characters, a blank and a number of up to 5 make 18.
constexpr int kEntryWidth = 18;
constexpr size_t kEntryNumberWidth = 5;
constexpr int kSourceWidth = 12;  // "messages.dat", the longest source name

// The files of the work directory, read once, not once per conference (control.dat may announce
// thousands), and looked up as FindFileIgnoringCase does: the exact name, else the smallest name
// that equals it ignoring the case of A-Z.
class WorkDirNames {
 public:
  // The search mask and later the file names are appended to dir as it is, so it must end with its
  // separator.
  explicit WorkDirNames(const std::string& dir) : dir_(dir) {
    FindSearch search;
    DirEntry entry;
    for (DosError rc = FindFirst(dir + "*.*", kAttrAnyEntry, &search, &entry); rc == kDosOk;
         rc = FindNext(&search, &entry)) {
      names_.insert(entry.Name);
      // try_emplace leaves an existing slot alone, so the smaller name can be kept: of 012.ndx and
      // 012.NDX the second stays, since N sorts before n.
      auto [slot, added] = by_upper_name_.try_emplace(UpperText(entry.Name), entry.Name);
      if (!added && entry.Name < slot->second) slot->second = entry.Name;
    }
  }

  std::vector<std::string> Names() const { return {names_.begin(), names_.end()}; }

  // The path of `name` in the directory, "" when there is none.
  std::string PathOf(const std::string& name) const {
    // The exact name wins even when another spelling is the smaller one.
    if (names_.contains(name)) return dir_ + name;
    auto found = by_upper_name_.find(UpperText(name));
    return found == by_upper_name_.end() ? "" : dir_ + found->second;
  }

 private:
  std::string dir_;
  std::unordered_set<std::string> names_;
  std::map<std::string, std::string> by_upper_name_;
};

uint64_t MessageCountOf(const Conference& conference) {
  switch (conference.Source) {
    case MessageSource::kIndex:
      // The division drops a partial record at the end, whereas IndexedBlocks throws for the same
      // file.
      return InputFile(conference.IndexPath).Size() / kIndexRecordSize;
    case MessageSource::kMessagesDat:
      return conference.HeaderBlocks.size();
    case MessageSource::kNone:
      break;
  }
  return 0;
}

const char* SourceName(MessageSource source) {
  switch (source) {
    case MessageSource::kIndex:
      return "index";
    case MessageSource::kMessagesDat:
      return "messages.dat";
    case MessageSource::kNone:
      break;
  }
  return "none";
}

// The header blocks an index lists, in its order (below 1 meaning block 1).
std::vector<int64_t> IndexedBlocks(const std::string& index_path) {
  InputFile index(index_path);
  std::vector<uint8_t> records(static_cast<size_t>(index.Size()));
  if (!records.empty()) index.ReadAt(0, records.data(), records.size());
  // The loop below takes whole records from the buffer, so the size must be a multiple of the
  // record size before it starts.
  if (records.size() % kIndexRecordSize != 0) ThrowRunTimeError(kErrReadPastEnd, index.path());
  std::vector<int64_t> blocks;
  for (size_t at = 0; at < records.size(); at += kIndexRecordSize)
    blocks.push_back(std::max<int64_t>(RecordNumberOf(records.data() + at), 1));
  return blocks;
}

}  // namespace

// headers is dereferenced for each block, so it must not be null here, unlike in
// BuildConferenceListWithoutControlFile.
void CountUtf8Messages(HeadersDat* headers, ConferenceList* list) {
  for (Conference& conference : list->Conferences) {
    std::vector<int64_t> blocks = conference.Source == MessageSource::kIndex ? IndexedBlocks(conference.IndexPath)
                                                                             : conference.HeaderBlocks;
    uint64_t count = 0;
    HeadersSection section;
    for (int64_t block : blocks) {
      // Blocks count from 1 and sections are looked up by byte offset: block 1 gives 0, block 3
      // gives 2 * kMessageBlockSize. A block of 0 would wrap to a huge offset, which is why
      // IndexedBlocks raises such values to 1.
      uint64_t offset = static_cast<uint64_t>(block - 1) * kMessageBlockSize;
      // section is read only after SectionAt returned true, so what an earlier block left in it
      // does not count.
      if (headers->SectionAt(offset, &section) && section.Utf8) ++count;
    }
    // Set even when the count is 0, because the listing tells a counted conference from an
    // uncounted one by whether the optional holds a value.
    conference.Utf8Messages = count;
  }
}

ConferenceList BuildConferenceList(const std::vector<ConferencePair>& pairs, const std::string& work_dir) {
  ConferenceList list;
  WorkDirNames names(work_dir);
  // The numbers the walk has to look for. Two pairs with the same number share one element here,
  // and both get the same blocks afterwards.
  std::set<uint16_t> without_index;
  for (const ConferencePair& pair : pairs) {
    Conference conference;
    conference.NumberText = pair.Number;
    conference.Number = ConferenceNumberOf(pair);
    conference.Name = pair.Name;
    conference.FullName = pair.FullName;
    // A pair without a conference number gets neither an index nor a place in the walk, so its
    // Source stays kNone.
    if (!conference.Number.empty()) {
      conference.IndexPath = names.PathOf(conference.Number + ".ndx");
      if (!conference.IndexPath.empty())
        conference.Source = MessageSource::kIndex;
      else
        without_index.insert(static_cast<uint16_t>(std::stoul(conference.Number)));
    }
    list.Conferences.push_back(std::move(conference));
  }
  std::map<uint16_t, std::vector<int64_t>> found = WalkMessages(work_dir + "messages.dat", without_index);
  // Offered is filled only now, when each Source is final, and going up by index keeps the order
  // of the pairs.
  for (size_t i = 0; i < list.Conferences.size(); ++i) {
    Conference& conference = list.Conferences[i];
    if (!conference.Number.empty() && conference.Source == MessageSource::kNone) {
      // Number is padded text and the map is keyed by value; stoul reads decimal, so 004 finds key
      // 4.
      auto messages = found.find(static_cast<uint16_t>(std::stoul(conference.Number)));
      if (messages != found.end()) {
        conference.Source = MessageSource::kMessagesDat;
        conference.HeaderBlocks = messages->second;
      }
    }
    if (conference.Source != MessageSource::kNone) list.Offered.push_back(i);
  }
  return list;
}

ConferenceList BuildConferenceListWithoutControlFile(const std::string& work_dir, HeadersDat* headers) {
  std::vector<ConferencePair> pairs =
      ConferencesWithoutControlFile(WorkDirNames(work_dir).Names(), work_dir + "messages.dat", headers);
  return BuildConferenceList(pairs, work_dir);
}

std::string ConferenceEntry(const Conference& conference) {
  std::string number = conference.NumberText;
  // 0000065535 has ten characters and becomes 65535. stoul throws on an empty Number, so a long
  // line that is no number must not come here; BuildConferenceList does not offer such a
  // conference.
  if (number.size() > kEntryNumberWidth) number = std::to_string(std::stoul(conference.Number));
  return conference.Name + " " + number;
}

// PickSettings is shared state that PickConference does not set itself, so this has to run before
// it.
void SetConferencePickSettings() {
  PickSettings.PickEndKeys = KeySet().set(kKeyEnter).set(kMouseLeftButton);
  PickSettings.PickEscAllowed = false;
  PickSettings.PickColumn = 56;
  PickSettings.PickTopRow = 1;
  PickSettings.PickTagEnabled = false;
}

const Conference& PickConference(const ConferenceList& list) {
  std::vector<std::string> entries;
  for (size_t i : list.Offered) entries.push_back(ConferenceEntry(list.Conferences[i]));
  PickList(entries, kEntryWidth);
  // PickChosen counts from 1: a choice of 3 with Offered {0, 1, 3, 4} takes Offered[2] and returns
  // Conferences[3]. The reference points into list, which must outlive it.
  return list.Conferences[list.Offered[static_cast<size_t>(PickChosen - 1)]];
}

std::vector<std::string> ConferenceListing(const ConferenceList& list) {
  // Names and number lines come from the packet: printed escaped, aligned on what is printed.
  std::vector<std::string> numbers, names, counts;
  // The name column is at least as wide as the pick list's names, so short names line up as there.
  size_t number_width = 0, name_width = kConferenceNameWidth, count_width = 0;
  // The widths must be known before the first line is padded, hence two passes. They are measured
  // after ConsoleShown, which can lengthen a text: an ESC byte becomes four characters.
  for (const Conference& conference : list.Conferences) {
    numbers.push_back(ConsoleShown(conference.Number.empty() ? conference.NumberText : conference.Number));
    names.push_back(ConsoleShown(conference.FullName));
    counts.push_back(std::to_string(MessageCountOf(conference)));
    number_width = std::max(number_width, numbers.back().size());
    name_width = std::max(name_width, names.back().size());
    count_width = std::max(count_width, counts.back().size());
  }
  std::vector<std::string> lines;
  for (size_t i = 0; i < list.Conferences.size(); ++i) {
    const Conference& conference = list.Conferences[i];
    std::string line = FitLeft(numbers[i], static_cast<int>(number_width), ' ') + "  " +
                       FitLeft(names[i], static_cast<int>(name_width), ' ') + "  " +
                       FitRight(counts[i], static_cast<int>(count_width), ' ') + "  ";
    // Asks whether a count exists, not whether it is above 0, so a counted 0 still prints. The
    // source is padded only here, where another column follows it.
    if (conference.Utf8Messages) {
      line += FitLeft(SourceName(conference.Source), kSourceWidth, ' ') + "  " +
              std::to_string(*conference.Utf8Messages) + " UTF-8";
    } else {
      line += SourceName(conference.Source);
    }
    lines.push_back(line);
  }
  return lines;
}
