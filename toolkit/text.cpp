/*
 * Fits, strips and converts text for fixed-width output and number fields. The functions share no
 * state and work from their arguments alone. RealToText drops trailing zeros through StripChar,
 * and TextToInt narrows what ParseLongText reads.
 */
#include "toolkit/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string FitLeft(std::string_view text, int width, char fill) {
  if (width <= 0) return {};
  std::string out(static_cast<size_t>(width), fill);
  // Both lengths are held to the width, so the size stays: abcdef in 4 gives abcd.
  out.replace(0, std::min(text.size(), out.size()), text.substr(0, out.size()));
  return out;
}

std::string FitRight(std::string_view text, int width, char fill) {
  if (width <= 0) return {};
  size_t w = static_cast<size_t>(width);
  // A text that is too long loses its right end here too: 12345 in 3 gives 123.
  if (text.size() > w) return std::string(text.substr(0, w));
  std::string out(w, fill);
  out.replace(w - text.size(), text.size(), text);
  return out;
}

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

std::string StripChar(StripMode mode, char ch, std::string_view text) {
  std::string out(text);
  switch (mode) {
    case StripMode::kStart:
      out.erase(0, std::min(out.find_first_not_of(ch), out.size()));
      break;
    case StripMode::kEnd: {
      size_t last = out.find_last_not_of(ch);
      // A text of nothing but ch has no last other character and is erased from 0.
      out.erase(last == std::string::npos ? 0 : last + 1);
      break;
    }
    case StripMode::kBothEnds:
      return StripChar(StripMode::kEnd, ch, StripChar(StripMode::kStart, ch, text));
    case StripMode::kEverywhere:
      std::erase(out, ch);
      break;
    default:
      break;
  }
  return out;
}

int LastIndexOf(char ch, std::string_view text) {
  // Positions count from 1, which leaves 0 for not found: the last a in banana is 6.
  size_t pos = text.rfind(ch);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

std::string LongToText(int64_t n) { return std::to_string(n); }

std::string RealToText(double x, int decimals) {
  // Must be read before the limit turns 255 into 11. It asks for up to 11 decimals without
  // trailing zeros: 2.5 stays 2.5, and 3 loses its point too.
  bool trim = decimals == 255;
  if (decimals > 11) decimals = 11;
  if (decimals < 0) decimals = 0;
  // Halves go away from zero; printf would round them to even.
  double scale = std::pow(10.0, decimals);
  // 0.125 with 2 decimals becomes 12.5, rounds to 13 and prints as 0.13.
  double scaled = std::fabs(x) * scale;
  // A magnitude too large to scale has no fraction left to round.
  double rounded = std::isfinite(scaled) ? std::round(scaled) / scale : std::fabs(x);
  // The largest double has 309 digits before the point; sign, point, 11 decimals and the end make
  // 323 bytes.
  char buf[400];
  // The sign is added after rounding, so -0.4 without decimals gives 0 and not -0.
  std::snprintf(buf, sizeof buf, "%s%.*f", (x < 0 && rounded != 0) ? "-" : "", decimals, rounded);
  std::string out = StripChar(StripMode::kStart, ' ', buf);
  if (trim && out.find('.') != std::string::npos) {
    out = StripChar(StripMode::kEnd, '0', out);
    if (!out.empty() && out.back() == '.') out.pop_back();
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view TrimmedView(std::string_view text, std::string_view blanks) {
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // The view points into the caller's text and lasts no longer than it.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Only leading spaces are skipped, so a trailing one fails; on failure value is left as it was.
bool ParseLongText(std::string_view text, int32_t* value) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return false;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (hex) {
      int d = HexDigit(text[i]);
      if (d < 0) return false;
      magnitude = magnitude * 16 + static_cast<uint64_t>(d);
      // Checking at each digit keeps a long text from overflowing the 64 bits.
      if (magnitude > 0xFFFFFFFFull) return false;
    } else {
      if (text[i] < '0' || text[i] > '9') return false;
      magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
      if (magnitude >= (1ull << 31)) return false;
    }
  }
  uint32_t bits = static_cast<uint32_t>(magnitude);
  // Unsigned negation wraps: -5 becomes FFFFFFFB, which is -5 again as a signed value.
  if (negative) bits = 0u - bits;
  *value = static_cast<int32_t>(bits);
  return true;
}

int16_t TextToInt(std::string_view text) {
  int32_t value = 0;
  if (!ParseLongText(text, &value)) return 0;
  // Keeps the low 16 bits: 40000 gives -25536.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}
