// packet/message_header.h: the fields of a 128-byte message header block of messages.dat. Pure.
// Text fields are fixed-width and blank-filled; numbers are decimal text, except the conference,
// which is a 16-bit little-endian number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr size_t kMessageBlockSize = 128;

struct HeaderField {
  size_t Offset;
  size_t Width;
};
constexpr HeaderField kHeaderStatus{0, 1};
constexpr HeaderField kHeaderNumber{1, 7};
constexpr HeaderField kHeaderDate{8, 8};  // mm-dd-yy
constexpr HeaderField kHeaderTime{16, 5};  // hh:mm
constexpr HeaderField kHeaderTo{21, 25};
constexpr HeaderField kHeaderFrom{46, 25};
constexpr HeaderField kHeaderSubject{71, 25};
constexpr HeaderField kHeaderPassword{96, 12};
constexpr HeaderField kHeaderRefer{108, 8};
constexpr HeaderField kHeaderBlockCount{116, 6};
constexpr size_t kHeaderConferenceOffset = 123;
// Two blanks where the conference number belongs (8224): the message names no conference.
constexpr uint16_t kNoConferenceNumber = 0x2020;

// The field as it stands in the block, blanks included.
inline std::string_view HeaderFieldText(const char* header_block, HeaderField field) {
  return std::string_view(header_block + field.Offset, field.Width);
}

// The block count of a header block (header included): the decimal field at offset 116, blanks
// removed; 0 when it is not a 32-bit number.
int32_t MessageBlockCount(const char* header_block);
// The conference number of a header block: the 16-bit little-endian number at offset 123.
uint16_t MessageConference(const char* header_block);
