// packet/headers_dat.h: HEADERS.DAT, the full headers of a packet's messages: an INI file with a
// section per message, named by the byte offset of its header block in messages.dat in hex ("[80]"
// for offset 128), of "key = value" lines. Read bounded, whatever the file holds: one pass finds
// where the sections start (the first of a name counts; a name that is no block offset within
// messages.dat is passed over), keeping only the first bytes of each line; a section is read when
// its message is, at most kMaxSectionBytes of it, each value cut to kMaxValueBytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "packet/message_record.h"

class InputFile;

constexpr size_t kMaxSectionBytes = 64 * 1024;
constexpr size_t kMaxValueBytes = 4 * 1024;

// What a section says; empty texts for keys it does not give. Keys are matched ignoring case.
struct HeadersSection {
  bool Utf8 = false;       // Utf8 = true (or yes, 1)
  std::string To;          // To
  std::string From;        // Sender, else From
  std::string Subject;     // Subject
  std::string MessageId;   // Message-ID, else X-FTN-MSGID; without angle brackets
  std::string InReplyTo;   // In-Reply-To, else X-FTN-REPLY; the same
  std::string ReplyTo;     // Reply-To
  std::string Conference;  // the conference's name: Conference when it is not a number, else X-FTN-AREA
  MessageDate WhenWritten; // Year 0: not given, or not a date
};

class HeadersDat {
 public:
  // An empty `path` (the packet has none): a HeadersDat without sections. File errors throw
  // RunTimeError.
  HeadersDat(const std::string& path, uint64_t messages_size);
  ~HeadersDat();
  HeadersDat(const HeadersDat&) = delete;
  HeadersDat& operator=(const HeadersDat&) = delete;

  bool Exists() const { return file_ != nullptr; }
  size_t SectionCount() const { return sections_.size(); }
  // The section of the message whose header block is at `header_offset`; false when there is none.
  bool SectionAt(uint64_t header_offset, HeadersSection* section);

 private:
  std::unique_ptr<InputFile> file_;
  uint64_t size_ = 0;
  std::unordered_map<uint64_t, uint64_t> sections_;  // header offset -> where its lines start
};

// The section's lines as HeadersDat reads them, for bytes already in memory: up to the next line
// that starts a section.
HeadersSection ParseHeadersSection(std::string_view lines);
