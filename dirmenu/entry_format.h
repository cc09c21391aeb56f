// dirmenu/entry_format.h: the text the Directory Menu's list shows for one entry. The short form
// is the name in 12 columns; the long form is a 51-column line (47 when the month is not 1-12):
// name, size or "<DIR>", date, time on a 12-hour clock and four attribute letters.
#pragma once

#include <cstdint>
#include <string>

#include "dirmenu/dir_menu_state.h"

std::string FormatEntry(const FileEntry& entry, bool long_view);
// The name as its 12-column field shows it: in code page 437 (Utf8ToCp437), and when longer than
// the field, its start, a "~" (as DOS marks a name cut short) and its last dot and extension
// ("uqwk-ma~.qwk"); an extension that would leave less than 4 characters of the start is cut with
// the rest ("averylongna~"). Only the screen sees this text; the entry keeps its bytes.
std::string ShownName(const FileEntry& entry);
// "R", "H", "S", "A" in positions 1-4 for bits 0x01, 0x02, 0x04, 0x20; blanks elsewhere.
std::string AttrLetters(uint8_t attr);
// The size right-aligned in 8 columns: bytes while they fit, else whole KiB with "K", whole MiB
// with "M" and so on ("G", "T", "P", "E"), the first unit that fits.
std::string SizeText(int64_t size);
