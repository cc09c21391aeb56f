/*
 * Collects header block numbers by conference in one pass over messages.dat. Both public functions
 * turn their choice into a table with an entry for each 16-bit number, so any number a header
 * carries can index it. Walk then gives WalkHeaders a reader that serves headers from a buffered
 * window and a visitor that keeps the wanted blocks.
 */
#include "packet/message_walk.h"

#include <algorithm>
#include <memory>

#include "packet/message_header.h"
#include "platform/file_io.h"
#include "platform/run_time_error.h"

namespace {
constexpr size_t kWalkWindowSize = 256 * 1024;

std::map<uint16_t, std::vector<int64_t>> Walk(const std::string& messages_path, const std::vector<bool>& wanted) {
  std::map<uint16_t, std::vector<int64_t>> found;
  std::unique_ptr<InputFile> messages;
  try {
    messages = std::make_unique<InputFile>(messages_path);
  } catch (const RunTimeError& error) {
    if (error.Code == kErrFileNotFound) return found;
    throw;
  }
  const uint64_t size = messages->Size();
  // The headers are read through a window: small messages lie many to a read.
  std::string window(kWalkWindowSize, '\0');
  uint64_t window_offset = 0;
  uint64_t window_length = 0;
  auto header_at = [&](uint64_t offset) {
    // The empty window at the start forces the first read. A new window begins at the header asked
    // for, so a header is handed out whole.
    if (offset < window_offset || offset + kMessageBlockSize > window_offset + window_length) {
      window_offset = offset;
      window_length = std::min<uint64_t>(kWalkWindowSize, size - offset);
      messages->ReadAt(offset, window.data(), static_cast<size_t>(window_length));
    }
    // Points into the window, which the next reload overwrites: the visitor must be done with the
    // header before the next one is asked for.
    return window.data() + (offset - window_offset);
  };
  WalkHeaders(size, header_at, [&](uint64_t block, const char* header) {
    uint16_t conference = MessageConference(header);
    if (wanted[conference]) found[conference].push_back(static_cast<int64_t>(block));
  });
  return found;
}
}  // namespace

std::map<uint16_t, std::vector<int64_t>> WalkMessages(const std::string& messages_path,
                                                      const std::set<uint16_t>& conferences) {
  if (conferences.empty()) return {};
  std::vector<bool> wanted(65536);
  for (uint16_t conference : conferences) wanted[conference] = true;
  return Walk(messages_path, wanted);
}

std::map<uint16_t, std::vector<int64_t>> WalkAllMessages(const std::string& messages_path) {
  std::vector<bool> wanted(65536, true);
  wanted[kNoConferenceNumber] = false;
  return Walk(messages_path, wanted);
}
