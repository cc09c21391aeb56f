// extract/extract_conference.h: walks a conference index and turns every message it lists into
// text (extract/message_output.h), in index order, duplicates included. messages.dat is opened at
// the first record, once, and each message is reached by its block offset, so the work is linear
// in the packet and the memory fixed, in any order of the records. A record number below 1 means
// block 1.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class InputFile;

// Receives the text in large pieces, in order.
using OutputSink = std::function<void(std::string_view)>;

// Reads `index` from its first record to its last; returns the number of messages written. Throws
// RunTimeError: 2 when messages.dat is missing, 100 for a partial last record, a record past the
// end of messages.dat or a block count that runs past it. Checks for Ctrl-C (CheckBreak) before
// each message.
uint64_t ExtractConference(InputFile* index, const std::string& messages_path, const OutputSink& write);

// The same for messages found without an index: each header block (numbered from 1) is extracted
// as an index record pointing at it would be.
uint64_t ExtractMessagesAt(const std::vector<int64_t>& header_blocks, const std::string& messages_path,
                           const OutputSink& write);
