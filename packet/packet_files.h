// packet/packet_files.h: the packet-wide files that say who made a packet and what it holds:
// DOOR.ID ("KEY = value" lines: DOOR, VERSION, SYSTEM, CONTROLNAME, ...) and TOREADER.EXT
// ("AREA n flags" lines). Only the first kMaxPacketFileBytes of a file are read; lines end at
// CR LF or LF; keys are matched ignoring case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kMaxPacketFileBytes = 64 * 1024;

struct DoorId {
  std::string Door;     // the program that made the packet
  std::string Version;
  std::string System;   // the BBS software it ran on
  std::string ControlName;
};

// "Door Version" ("Qmail 4.0"), else the System; "" when DOOR.ID names neither.
std::string DoorMaker(const DoorId& door);

struct ReaderArea {
  uint16_t Number = 0;
  std::string Flags;  // the letters after the number, as they stand
};

DoorId ParseDoorId(std::string_view bytes);
// The AREA lines whose number is a conference number (0 to 65535), in file order.
std::vector<ReaderArea> ParseToReaderExt(std::string_view bytes);

// The first kMaxPacketFileBytes of the file at `path`; RunTimeError on a file error.
std::string ReadPacketFileStart(const std::string& path);
