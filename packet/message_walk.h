// packet/message_walk.h: finds the messages of conferences that have no index file by walking
// messages.dat. From block 2 on (block 1 is the packet's own), each block reached is a message
// header: its block count, read as the extraction reads it and taken as 1 when below 1, leads to
// the next. Only the header blocks are read; a last partial block is no header.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "packet/message_header.h"

// The walk itself, over messages.dat of `size` bytes: `header_at(offset)` gives the header block
// at each offset reached, and `visit(block, header)` is called for it (the header may not outlive
// the call); its block count, taken as 1 below 1, leads to the next.
template <typename HeaderAt, typename Visit>
void WalkHeaders(uint64_t size, HeaderAt header_at, Visit visit) {
  const uint64_t blocks_in_file = size / kMessageBlockSize;
  for (uint64_t block = 2; block <= blocks_in_file;) {
    const char* header = header_at((block - 1) * kMessageBlockSize);
    const auto count = static_cast<uint64_t>(std::max<int32_t>(MessageBlockCount(header), 1));
    visit(block, header);
    block += count;
  }
}

// The header blocks (numbered from 1) of the messages of each conference in `conferences`, in file
// order, by the conference number in their headers; a conference without a message has no entry.
// A missing messages.dat gives nothing; other file errors throw RunTimeError.
std::map<uint16_t, std::vector<int64_t>> WalkMessages(const std::string& messages_path,
                                                      const std::set<uint16_t>& conferences);
// The same for every conference number the headers carry but 8224 (two blanks: no number).
std::map<uint16_t, std::vector<int64_t>> WalkAllMessages(const std::string& messages_path);
