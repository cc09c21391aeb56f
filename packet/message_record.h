// packet/message_record.h: one message of a packet as every writer sees it: the 128-byte header
// block as it stands, the full-length fields gathered from HEADERS.DAT, QWKE lines and kludge
// lines (falling back to the header's own), the message's ids and date, its charset, and its text
// split into lines by the line end its charset uses (MessageLines). Byte texts are in the message's
// charset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class MessageCharset { kCp437, kUtf8 };

// The date as the packet gives it: a four-digit year (two-digit years below 70 are 20xx).
struct MessageDate {
  int Year = 0;  // 0: the header's date is not a date
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  std::optional<int> UtcOffsetMinutes;  // east of UTC; none when the packet does not say
};

struct MessageRecord {
  std::string Header;         // the header block, 128 bytes, as in messages.dat
  uint64_t HeaderOffset = 0;  // its byte offset in messages.dat (HEADERS.DAT names it so)
  std::string Text;           // the text blocks as they are, block padding included

  char Status = ' ';
  std::optional<uint16_t> Conference;  // the header's number; none for two blanks (8224)
  std::string Number;                  // the header's message number, blanks removed
  std::string ReferNumber;             // the header's reply-to number, blanks removed ("0": none)

  std::string To;       // full length where the packet gives it, else the header field trimmed
  std::string From;
  std::string Subject;
  std::string MessageId;   // without angle brackets; "" when the packet carries none
  std::string InReplyTo;   // the same
  std::vector<std::string> References;
  std::string ReplyTo;     // @REPLYTO: an address to answer to
  std::string Via;         // @VIA: the network route it came by
  std::string ConferenceName;  // the conference's name as HEADERS.DAT gives it; "" when it does not
  MessageDate Date;
  MessageCharset Charset = MessageCharset::kCp437;

  // The first lines of MessageLines that were QWKE or kludge lines whose values the fields above
  // hold (and the blank line that ends QWKE lines), and the bytes of Text they take, line ends
  // included. QWKE lines may end with CR: HeaderTextBytes then counts them, a line of
  // MessageLines only when it is a header line as a whole.
  size_t HeaderLines = 0;
  size_t HeaderTextBytes = 0;
  bool IsVote = false;  // a vote or poll record: header only, no text
};

// The lines of the record's text, split at its line ends: 0xE3 for code page 437, LF for UTF-8
// (a CR before the LF is no part of the line). The last piece, after the last line end, is a
// line too when it is not empty; it holds the block padding.
std::vector<std::string_view> MessageLines(const MessageRecord& record);
