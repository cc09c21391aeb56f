/*
 * Converts text between code page 437 and Unicode, a byte or a character at a time. One table,
 * kHigh, serves both directions for bytes 128-255: indexed to go to Unicode, searched to come
 * back. The two string functions leave bytes below 128 as they are, so control characters survive;
 * only Cp437ToUnicode turns them into symbols. Byte 251 has two faces: a check mark through
 * Cp437ToUnicode, the square root sign in text made by Cp437ToUtf8, and both signs lead back to
 * 251.
 */
#include "platform/cp437.h"

namespace {

constexpr char32_t kLow[32] = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// Indexed by byte - 128, so an entry's position is its meaning: moving one changes both directions
// at once.
constexpr char32_t kHigh[128] = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u2713',  // 251, the tag mark, shown as a check mark
    U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 32) return kLow[byte];
  // Tested before the ASCII range below, which would otherwise return 127 unchanged.
  if (byte == 127) return U'\u2302';
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

int UnicodeToCp437High(char32_t code_point) {
  // kHigh holds the check mark at 251, so the search below would miss this sign and give -1.
  if (code_point == U'\u221A') return 251;  // the square root sign that 251 is in the code page
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == code_point) return 128 + i;
  return -1;
}

Utf8Char DecodeUtf8Char(std::string_view bytes) {
  Utf8Char c;
  const uint8_t lead = static_cast<uint8_t>(bytes[0]);
  size_t length;
  if (lead < 0x80) {
    c.Valid = true;
    c.CodePoint = lead;
    // Length keeps its default of 1, as it does for a bad lead byte, so a caller that skips Length
    // bytes always moves on.
    return c;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c.CodePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c.CodePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c.CodePoint = lead & 0x07;
  } else {
    return c;
  }
  for (size_t i = 1; i < length; ++i) {
    // Set before the byte is looked at, so both early returns report only the bytes accepted so
    // far: E2 82 41 gives 2, and the 41 is then decoded on its own.
    c.Length = i;
    if (i >= bytes.size()) {
      c.Complete = false;
      return c;
    }
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if ((b & 0xC0) != 0x80) return c;
    // Six bits a byte: E2 88 9A goes 0x2, 0x88, 0x221A.
    c.CodePoint = (c.CodePoint << 6) | (b & 0x3F);
  }
  c.Length = length;
  // Two-byte forms need no check, as leads C0 and C1 were refused above. E0 80 AF comes to 0x2F,
  // below 0x800, so it is invalid but still takes all three bytes.
  c.Valid = !((length == 3 && c.CodePoint < 0x800) || (length == 4 && c.CodePoint < 0x10000));
  return c;
}

std::string Utf8ToCp437(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const Utf8Char c = DecodeUtf8Char(text);
    int byte = -1;
    if (c.Valid && c.CodePoint < 128)
      byte = static_cast<int>(c.CodePoint);
    else if (c.Valid)
      byte = UnicodeToCp437High(c.CodePoint);
    // The sign is tested while the value is an int: as a char, a byte from 128 up may be negative
    // too.
    shown += byte < 0 ? '?' : static_cast<char>(byte);
    text.remove_prefix(c.Length);
  }
  return shown;
}

void AppendUtf8(char32_t code_point, std::string* out) {
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char byte : text) {
    const uint8_t b = static_cast<uint8_t>(byte);
    if (b < 128) {
      utf8 += byte;
      continue;
    }
    // The square root sign is chosen here because Cp437ToUnicode would give the check mark.
    AppendUtf8(b == 251 ? U'\u221A' : Cp437ToUnicode(b), &utf8);
  }
  return utf8;
}
