/*
 * Turns the fixed-width header block and the text bytes of a QWK message into the classic text
 * form. The append functions add to the caller's string without clearing it: first the header,
 * then the text, then the end mark. AppendMessageHeader also returns the block count, so one call
 * both writes the header and tells how long the message is.
 */
#include "extract/message_output.h"

#include <string_view>

#include "toolkit/text.h"

namespace {
constexpr char kLineEnd[] = "\r\n";
constexpr char kQwkLineSeparator = static_cast<char>(0xE3);

struct HeaderField {
  size_t Offset;
  size_t Width;
};
constexpr HeaderField kNumber{1, 7};
constexpr HeaderField kDate{8, 8};
constexpr HeaderField kTime{16, 5};
constexpr HeaderField kTo{21, 25};
constexpr HeaderField kFrom{46, 25};
constexpr HeaderField kSubject{71, 25};
constexpr HeaderField kRefer{108, 8};
constexpr HeaderField kBlockCount{116, 6};
constexpr size_t kConferenceOffset = 123;

std::string_view Field(const char* block, HeaderField field) {
  return std::string_view(block + field.Offset, field.Width);
}
}  // namespace

int32_t AppendMessageHeader(const char* header_block, std::string* out) {
  const char* b = header_block;
  out->append("Date: ").append(Field(b, kDate)).append(" (").append(Field(b, kTime)).append(")");
  out->append(10, ' ').append("Number:").append(Field(b, kNumber)).append(kLineEnd);
  out->append("  To: ").append(Field(b, kTo)).append(" Refer#:").append(Field(b, kRefer));
  out->append(kLineEnd);
  out->append("From: ").append(Field(b, kFrom)).append(kLineEnd);
  out->append("Subj: ").append(Field(b, kSubject)).append(kLineEnd);
  out->append(kLineEnd);
  return MessageBlockCount(header_block);
}

int32_t MessageBlockCount(const char* header_block) {
  int32_t blocks = 0;
  // Blanks go first so that a padded "12    " parses as 12; text that does not parse counts as 0
  // blocks.
  if (!ParseLongText(StripChar(StripMode::kEverywhere, ' ', Field(header_block, kBlockCount)), &blocks)) return 0;
  return blocks;
}

uint16_t MessageConference(const char* header_block) {
  auto byte = [header_block](size_t at) { return static_cast<uint16_t>(static_cast<unsigned char>(header_block[at])); };
  // Low byte first: the bytes 0x34 0x12 give 0x1234. The cast to unsigned char keeps a byte such
  // as 0xFF from being sign-extended.
  return static_cast<uint16_t>(byte(kConferenceOffset) | byte(kConferenceOffset + 1) << 8);
}

void AppendMessageText(const char* text, size_t size, std::string* out) {
  std::string_view rest(text, size);
  while (!rest.empty()) {
    size_t separator = rest.find(kQwkLineSeparator);
    // Without a separator, substr up to npos takes the whole rest, so an unfinished last line gets
    // no line end.
    out->append(rest.substr(0, separator));
    if (separator == std::string_view::npos) break;
    out->append(kLineEnd);
    rest.remove_prefix(separator + 1);
  }
}

void AppendMessageEnd(std::string* out) { out->append("\f\r\n\r\n"); }
