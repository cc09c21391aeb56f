/*
 * Rewrites chosen bytes of a text as \xNN in a single pass. The public functions differ only in
 * the classes of control bytes they hand to Escaped. With C1 set, UTF-8 is decoded so that a
 * character's continuation bytes are not taken for controls; without it each byte is judged alone.
 */
#include "platform/escaped_text.h"

#include "platform/cp437.h"

namespace {

struct Escapes {
  bool Low;  // 0-31
  bool Del;  // 127
  bool C1;   // 0x80-0x9F raw, U+0080-U+009F in UTF-8
};

void AddHex(unsigned char u, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  *out += "\\x";
  *out += kHex[u >> 4];
  *out += kHex[u & 15];
}

std::string Escaped(std::string_view text, std::string_view also, Escapes escapes) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const unsigned char u = static_cast<unsigned char>(text.front());
    // No well-formed multi-byte character starts below 0xC2.
    if (escapes.C1 && u >= 0xC2) {
      // A well-formed UTF-8 character stays whole, unless it is a C1 control; the bytes of one
      // that is not well-formed are taken one by one.
      const Utf8Char c = DecodeUtf8Char(text);
      const std::string_view bytes = text.substr(0, c.Length);
      if (c.Valid && bytes.find_first_of(also) == std::string_view::npos) {
        for (char byte : bytes) {
          // A first byte of 0xC2 or more means a code point of at least 0x80, so this picks just
          // the C1 controls: C2 9B becomes \xc2\x9b.
          if (c.CodePoint <= 0x9F)
            AddHex(static_cast<unsigned char>(byte), &out);
          else
            out += byte;
        }
        text.remove_prefix(bytes.size());
        continue;
      }
    }
    // Broken sequences arrive here byte by byte: of E2 82 before a space, E2 stays and 82 is
    // escaped on the next turn.
    const bool escape = (escapes.Low && u < 32) || (escapes.Del && u == 127) ||
                        (escapes.C1 && u >= 0x80 && u <= 0x9F) ||
                        also.find(text.front()) != std::string_view::npos;
    if (escape)
      AddHex(u, &out);
    else
      out += text.front();
    text.remove_prefix(1);
  }
  return out;
}

}  // namespace

std::string EscapedText(std::string_view text, std::string_view also) {
  return Escaped(text, also, {.Low = true, .Del = true, .C1 = true});
}

std::string EscapedForConsole(std::string_view text, std::string_view also) {
  return Escaped(text, also, {.Low = true, .Del = true, .C1 = false});
}

std::string EscapedHighControls(std::string_view text) {
  return Escaped(text, {}, {.Low = false, .Del = true, .C1 = true});
}
