// extract/conference_list.h: the conferences of a packet, where their messages are, the operator's
// choice in the pick list, and the listing of `qwkx --list`.
// A conference's messages are those of its index file NNN.ndx when the work directory holds one
// (found whatever its case); otherwise those that a walk of messages.dat finds with its number
// (packet/message_walk.h). The pick list offers the conferences that have either.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packet/control_file.h"

class HeadersDat;

enum class MessageSource { kIndex, kMessagesDat, kNone };

struct Conference {
  std::string NumberText;  // the pair's number line, blanks removed
  std::string Number;      // ConferenceNumberOf it ("000" for an empty line); "" when it is no number
  std::string Name;        // fitted to 12 characters, for the pick list
  std::string FullName;    // the whole name line, for the listing
  MessageSource Source = MessageSource::kNone;
  std::string IndexPath;              // kIndex: its index file as it is named in the work directory
  std::vector<int64_t> HeaderBlocks;  // kMessagesDat: the headers of its messages, in file order
  std::optional<uint64_t> Utf8Messages;  // those HEADERS.DAT flags as UTF-8, once counted
};

struct ConferenceList {
  std::vector<Conference> Conferences;  // one per pair of control.dat, in its order
  std::vector<size_t> Offered;          // those with a source, as indexes into Conferences
};

// The conferences of `pairs`, their index files looked for in `work_dir` (which ends with "/"),
// and, only when some conference with a number has no index file, one walk of its messages.dat.
ConferenceList BuildConferenceList(const std::vector<ConferencePair>& pairs, const std::string& work_dir);

// The same for a packet without control.dat: the conferences that its index files and its
// messages' headers give (packet/packet_conferences.h), named from `headers` (which may be null).
ConferenceList BuildConferenceListWithoutControlFile(const std::string& work_dir, HeadersDat* headers);

// The pick-list entry of a conference: its name, a blank and its number line (at most 18
// characters; a number line of more than five characters is shown as the number it is).
std::string ConferenceEntry(const Conference& conference);

// The pick-list settings of the conference choice: Enter and the left button end the list, Esc
// and the right button do not, the box's left border at column 56 and its top at row 1, no tags.
void SetConferencePickSettings();

// Shows the offered conferences in the pick list and returns the chosen one. Offered must not be
// empty.
const Conference& PickConference(const ConferenceList& list);

// Counts the messages of each conference that HEADERS.DAT flags as UTF-8, reading its index or the
// headers the walk found. File errors throw RunTimeError (100 for a partial index record).
void CountUtf8Messages(HeadersDat* headers, ConferenceList* list);

// The lines of `qwkx --list` after the packet's lines: per conference its number, whole name,
// message count, source ("index", "messages.dat" or "none") and, once counted, "N UTF-8", in
// aligned columns. A conference without a
// number shows its number line. Control bytes are shown escaped (platform/escaped_text.h). The
// count of an index is its whole records.
std::vector<std::string> ConferenceListing(const ConferenceList& list);
