// extract/extract_conference.h: walks a conference index and reads every message it lists into a
// message record (packet/message_record.h), in index order, duplicates included, handing each to a
// sink. messages.dat is opened at the first record, once, and each message is reached by its block
// offset, so the work is linear in the packet and the memory one message and a read window, in any
// order of the records. A record number below 1 means block 1.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "packet/message_record.h"

class HeadersDat;
class InputFile;
class MemberStream;

// Receives each message in turn; the record is valid during the call only.
using MessageSink = std::function<void(const MessageRecord&)>;

// messages.dat: the file at `Path`; or, with `Stream`, the packet's member read while it is
// decompressed, forwards only, `Size` bytes as the packet states, named `Path` in errors. A stream
// serves an index that lists forwards (IndexListsForwards); it throws PacketDamaged
// (platform/unpack.h) where the packet turns out damaged, after the messages before the damage.
struct MessagesSource {
  std::string Path;
  MemberStream* Stream = nullptr;
  uint64_t Size = 0;
};

// True when every record of `index` lists a later block than the one before it (a record below 1
// counting as block 1), so that the messages can be read in one forward sweep. A partial last
// record is left out.
bool IndexListsForwards(InputFile* index);

uint64_t ExtractConference(InputFile* index, const MessagesSource& messages, const MessageSink& sink,
                           HeadersDat* headers = nullptr);

// Reads `index` from its first record to its last; returns the number of messages handed on. Each
// record is filled with the section of `headers` that names it, when there is one
// (packet/message_fields.h). Throws
// RunTimeError: 2 when messages.dat is missing, 100 for a partial last record, a record past the
// end of messages.dat or a block count that runs past it (before the message is handed on). Checks
// for Ctrl-C (CheckBreak) before each message and within a long one.
uint64_t ExtractConference(InputFile* index, const std::string& messages_path, const MessageSink& sink,
                           HeadersDat* headers = nullptr);

// The messages of `conference` found without an index, by a walk of messages.dat from block 2 (as
// packet/message_walk.h walks it), each extracted as it is reached: one forward sweep, so that
// `messages` may be a stream. Throws as ExtractConference does.
uint64_t ExtractWalkedMessages(uint16_t conference, const MessagesSource& messages, const MessageSink& sink,
                               HeadersDat* headers = nullptr);
// The same for messages found without an index: each header block (numbered from 1) is extracted
// as an index record pointing at it would be.
uint64_t ExtractMessagesAt(const std::vector<int64_t>& header_blocks, const std::string& messages_path,
                           const MessageSink& sink, HeadersDat* headers = nullptr);
