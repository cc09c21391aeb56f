// platform/cp437.h: code page 437, the character set of the screen's cells, and Unicode.
// Bytes 1-31 and 127 are shown as the PC shows them (☺ ☻ ♥ ..., ⌂); byte 0 as a blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

char32_t Cp437ToUnicode(uint8_t byte);
// The byte 128-255 that shows `code_point`, or -1 when code page 437 has none above 127.
int UnicodeToCp437High(char32_t code_point);

// The UTF-8 sequence at the start of `bytes` (not empty). `Length` is the bytes it takes: for a
// byte that cannot start a sequence 1, for a sequence broken by a byte that does not continue it
// the bytes before that one. Overlong 3- and 4-byte forms are not valid. `Complete` is false when
// `bytes` ends inside the sequence (`Length` is then what there is).
struct Utf8Char {
  bool Valid = false;
  bool Complete = true;
  char32_t CodePoint = 0;
  size_t Length = 1;
};
Utf8Char DecodeUtf8Char(std::string_view bytes);

// A UTF-8 text in code page 437, one byte per character: bytes below 128 as they are, each other
// character as the byte that shows it, "?" for a character code page 437 lacks and for each
// sequence that is not UTF-8.
std::string Utf8ToCp437(std::string_view text);

// Appends the UTF-8 sequence of `code_point` (at most U+10FFFF) to `out`.
void AppendUtf8(char32_t code_point, std::string* out);

// A code page 437 text in UTF-8, the inverse of Utf8ToCp437 for what it gives: bytes below 128 as
// they are, each other byte as the character the code page has there (251 the square root sign).
std::string Cp437ToUtf8(std::string_view text);
