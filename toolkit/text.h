// toolkit/text.h: the small text helpers every subsystem shares.
// Texts are byte strings in code page 437. Every operation returns a new text and never
// changes its input; widths and positions are 1-based as in the rest of the system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Exactly `width` characters: the text at the left, cut or filled with `fill` on the right.
std::string FitLeft(std::string_view text, int width, char fill);
// Exactly `width` characters: the text right-aligned when it fits, else its first `width` characters.
std::string FitRight(std::string_view text, int width, char fill);
// a-z become A-Z; every other byte (code page letters above 127 too) stays.
char UpperChar(char c);
std::string UpperText(std::string_view text);
// Where StripChar removes its character; the values are the mode letters of the text helpers.
enum class StripMode : char { kStart = 'L', kEnd = 'R', kBothEnds = 'B', kEverywhere = 'A' };
// Removes `ch` as `mode` says; a value of no mode returns the text unchanged.
std::string StripChar(StripMode mode, char ch, std::string_view text);
// The part of `text` without the bytes of `blanks` at its ends (a view into `text`).
std::string_view TrimmedView(std::string_view text, std::string_view blanks = " ");
// The value of a hexadecimal digit (0-9, a-f, A-F), -1 for any other byte.
int HexDigit(char c);
// 1-based position of the last `ch` in the text, 0 when there is none.
int LastIndexOf(char ch, std::string_view text);
std::string LongToText(int64_t n);
// Fixed-point text of `x` with `decimals` digits (above 11 counts as 11), halves rounded away from
// zero, leading blanks removed; 255 means up to 11 decimals without trailing zeros.
std::string RealToText(double x, int decimals);
// Reads the whole text as a 32-bit integer: leading blanks, optional sign, decimal digits or "$"
// and hex digits. False (value untouched) for anything else, a decimal magnitude of 2^31 or more,
// or a hex value of more than 32 significant bits.
bool ParseLongText(std::string_view text, int32_t* value);
// The low 16 bits of ParseLongText's value, or 0 when the text is not a good number.
int16_t TextToInt(std::string_view text);
