/*
 * Builds the conference list by merging two sources in one map, whose keys drop duplicates and
 * give the ascending order. Index file names enter their numbers first, then the walk over the
 * messages adds the numbers it meets and looks for names in HEADERS.DAT. A number that finds no
 * name keeps an empty one until the pairs are made.
 */
#include "packet/packet_conferences.h"

#include <algorithm>
#include <map>

#include "packet/headers_dat.h"
#include "packet/message_header.h"
#include "packet/message_walk.h"
#include "toolkit/text.h"

namespace {
constexpr std::string_view kIndexExtension = ".NDX";
constexpr size_t kMessagesAskedForName = 100;  // the first messages of a conference
}  // namespace

std::optional<uint16_t> IndexFileConference(std::string_view name) {
  if (name.size() <= kIndexExtension.size() || UpperText(name.substr(name.size() - 4)) != kIndexExtension) return {};
  std::string_view stem = name.substr(0, name.size() - kIndexExtension.size());
  // Comes before stoul, which would throw on a stem such as "personal".
  if (stem.empty() || ConferenceNumberOf(stem) != stem) return {};
  return static_cast<uint16_t>(std::stoul(std::string(stem)));
}

std::vector<ConferencePair> ConferencesWithoutControlFile(const std::vector<std::string>& work_names,
                                                          const std::string& messages_path,
                                                          HeadersDat* headers) {
  std::map<uint16_t, std::string> names;
  // The bare lookup is enough to create the entry, with an empty name.
  for (const std::string& name : work_names)
    if (auto number = IndexFileConference(name)) names[*number];
  for (const auto& [number, header_blocks] : WalkAllMessages(messages_path)) {
    std::string& name = names[number];
    HeadersSection section;
    for (size_t i = 0; headers && i < std::min(header_blocks.size(), kMessagesAskedForName); ++i) {
      // Blocks count from 1, so block 2 starts one block size into the file.
      uint64_t offset = static_cast<uint64_t>(header_blocks[i] - 1) * kMessageBlockSize;
      // A section without a conference name does not end the search; the next message is tried.
      if (headers->SectionAt(offset, &section) && !section.Conference.empty()) {
        name = section.Conference;
        break;
      }
    }
  }
  std::vector<ConferencePair> pairs;
  for (const auto& [number, name] : names) {
    std::string shown = name.empty() ? "Conference " + std::to_string(number) : name;
    pairs.push_back({std::to_string(number), FitLeft(shown, kConferenceNameWidth, ' '), shown});
  }
  return pairs;
}
