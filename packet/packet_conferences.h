// packet/packet_conferences.h: the conferences of a packet without control.dat: those with an
// index file (NNN.ndx, the number as ConferenceNumberOf writes it) and those whose numbers its
// messages' headers carry (8224, two blanks, is no number), in ascending order, each named
// "Conference N" unless HEADERS.DAT names it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/control_file.h"

class HeadersDat;

// The conference an index file's name gives ("007.ndx" and "1234.NDX" give 7 and 1234); none for
// other names ("personal.ndx", "7.ndx", "0007.ndx").
std::optional<uint16_t> IndexFileConference(std::string_view name);

// One pair per conference: its number and its name (from the HEADERS.DAT section of the first of
// its first 100 messages that names one; `headers` may be null), cut to 12 characters. File errors throw RunTimeError; a missing
// messages.dat gives only the indexed conferences.
std::vector<ConferencePair> ConferencesWithoutControlFile(const std::vector<std::string>& work_names,
                                                          const std::string& messages_path,
                                                          HeadersDat* headers);
