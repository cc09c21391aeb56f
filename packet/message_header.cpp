/*
 * Decodes the block count, kept as text, and the conference number, kept as two bytes, from a
 * header block.
 */
#include "packet/message_header.h"

#include "toolkit/text.h"

int32_t MessageBlockCount(const char* header_block) {
  int32_t blocks = 0;
  std::string_view field = HeaderFieldText(header_block, kHeaderBlockCount);
  if (!ParseLongText(StripChar(StripMode::kEverywhere, ' ', field), &blocks)) return 0;
  return blocks;
}

uint16_t MessageConference(const char* header_block) {
  auto byte = [header_block](size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(header_block[at]));
  };
  // The low byte comes first: bytes 1 and 2 give 1 + 2 * 256 = 513.
  return static_cast<uint16_t>(byte(kHeaderConferenceOffset) | byte(kHeaderConferenceOffset + 1) << 8);
}
