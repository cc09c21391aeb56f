// packet/message_walk.h: finds the messages of conferences that have no index file by walking
// messages.dat. From block 2 on (block 1 is the packet's own), each block reached is a message
// header: its block count, read as the extraction reads it and taken as 1 when below 1, leads to
// the next. Only the header blocks are read; a last partial block is no header.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The header blocks (numbered from 1) of the messages of each conference in `conferences`, in file
// order, by the conference number in their headers; a conference without a message has no entry.
// A missing messages.dat gives nothing; other file errors throw RunTimeError.
std::map<uint16_t, std::vector<int64_t>> WalkMessages(const std::string& messages_path,
                                                      const std::set<uint16_t>& conferences);
// The same for every conference number the headers carry but 8224 (two blanks: no number).
std::map<uint16_t, std::vector<int64_t>> WalkAllMessages(const std::string& messages_path);
