// platform/cp437.h: code page 437, the character set of the screen's cells, and Unicode.
// Bytes 1-31 and 127 are shown as the PC shows them (☺ ☻ ♥ ..., ⌂); byte 0 as a blank.
#pragma once

#include <cstdint>

char32_t Cp437ToUnicode(uint8_t byte);
// The byte 128-255 that shows `code_point`, or -1 when code page 437 has none above 127.
int UnicodeToCp437High(char32_t code_point);
