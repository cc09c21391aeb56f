/*
 * Reads the small text files of a packet leniently. Both parsers run their bytes through
 * ForEachLine, which hands each trimmed line to a callback, and lines that do not fit are passed
 * over without an error. ReadPacketFileStart caps what it reads, so the last line of a long file
 * may arrive cut short.
 */
#include "packet/packet_files.h"

#include <algorithm>

#include "platform/file_io.h"
#include "toolkit/text.h"

namespace {
// Trimming the CR here is what lets ForEachLine split at LF alone and still read CR LF files.
std::string_view Trimmed(std::string_view text) { return TrimmedView(text, " \t\r"); }

template <typename Each>
void ForEachLine(std::string_view bytes, Each each) {
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    each(Trimmed(bytes.substr(0, end)));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
}
}  // namespace

std::string DoorMaker(const DoorId& door) {
  if (door.Door.empty()) return door.System;
  return door.Version.empty() ? door.Door : door.Door + " " + door.Version;
}

DoorId ParseDoorId(std::string_view bytes) {
  DoorId door;
  ForEachLine(bytes, [&door](std::string_view line) {
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    std::string key = UpperText(Trimmed(line.substr(0, equals)));
    std::string value(Trimmed(line.substr(equals + 1)));
    std::string* field = key == "DOOR" ? &door.Door
                         : key == "VERSION" ? &door.Version
                         : key == "SYSTEM" ? &door.System
                         : key == "CONTROLNAME" ? &door.ControlName
                                                : nullptr;
    // The first value that is not empty wins; an empty one leaves the field open for a later line.
    if (field && field->empty()) *field = value;
  });
  return door;
}

std::vector<ReaderArea> ParseToReaderExt(std::string_view bytes) {
  std::vector<ReaderArea> areas;
  ForEachLine(bytes, [&areas](std::string_view line) {
    if (line.size() < 5 || UpperText(line.substr(0, 4)) != "AREA" || (line[4] != ' ' && line[4] != '\t')) return;
    std::string_view rest = Trimmed(line.substr(5));
    size_t digits = 0;
    uint32_t number = 0;
    // Six digits keep the number far below the 32-bit limit yet still show that 65536 is too
    // large. A seventh digit is left over and fails the blank test below.
    while (digits < rest.size() && digits < 6 && rest[digits] >= '0' && rest[digits] <= '9')
      number = number * 10 + static_cast<uint32_t>(rest[digits++] - '0');
    if (digits == 0 || number > 65535 || (digits < rest.size() && rest[digits] != ' ' && rest[digits] != '\t'))
      return;
    areas.push_back({static_cast<uint16_t>(number), std::string(Trimmed(rest.substr(digits)))});
  });
  return areas;
}

std::string ReadPacketFileStart(const std::string& path) {
  InputFile file(path);
  std::string bytes(static_cast<size_t>(std::min<uint64_t>(file.Size(), kMaxPacketFileBytes)), '\0');
  // An empty file is a valid result, with nothing to read.
  if (!bytes.empty()) file.ReadAt(0, bytes.data(), bytes.size());
  return bytes;
}
