/*
 * Builds a message's classic text by appending to the caller's string: header, then text, then
 * end. No state is kept between calls, so the text may be passed in several runs, cut at any byte.
 */
#include "writers/message_output.h"

#include <string_view>

#include "packet/message_header.h"

namespace {
constexpr char kLineEnd[] = "\r\n";
constexpr char kQwkLineSeparator = static_cast<char>(0xE3);
}  // namespace

int32_t AppendMessageHeader(const char* header_block, std::string* out) {
  auto field = [header_block](HeaderField f) { return HeaderFieldText(header_block, f); };
  out->append("Date: ").append(field(kHeaderDate)).append(" (").append(field(kHeaderTime)).append(")");
  // The line is 46 characters long: 22 up to ")", 10 spaces, 7 for "Number:" and 7 for the field.
  out->append(10, ' ').append("Number:").append(field(kHeaderNumber)).append(kLineEnd);
  out->append("  To: ").append(field(kHeaderTo)).append(" Refer#:").append(field(kHeaderRefer));
  out->append(kLineEnd);
  out->append("From: ").append(field(kHeaderFrom)).append(kLineEnd);
  out->append("Subj: ").append(field(kHeaderSubject)).append(kLineEnd);
  out->append(kLineEnd);
  return MessageBlockCount(header_block);
}

void AppendMessageText(const char* text, size_t size, std::string* out) {
  std::string_view rest(text, size);
  while (!rest.empty()) {
    size_t separator = rest.find(kQwkLineSeparator);
    out->append(rest.substr(0, separator));
    if (separator == std::string_view::npos) break;
    // Two separators in a row give an empty line; one as the last byte still gives its line end.
    out->append(kLineEnd);
    rest.remove_prefix(separator + 1);
  }
}

void AppendMessageEnd(std::string* out) { out->append("\f\r\n\r\n"); }
