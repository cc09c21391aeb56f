// packet/message_date.h: the dates a packet gives a message, read into a MessageDate. Pure.
// The header's "mm-dd-yy" and "hh:mm" (two-digit years below 70 are 20xx); HEADERS.DAT's
// WhenWritten "yyyymmddThhmmss" with a time-zone code; the zone codes of @TZ: lines.
// A zone code is a hexadecimal 16-bit number: its low 12 bits are the minutes away from UTC,
// bit 12 marks a zone east of UTC, bits 13 and 14 one west of it (14: a US zone), bit 15 daylight
// saving time, an hour further east. 412C is -05:00, C12C -04:00, 103C +01:00, 0 UTC.
#pragma once

#include <optional>
#include <string_view>

#include "packet/message_record.h"

// The days of `month` (1 to 12) in `year` of the Gregorian calendar.
int DaysInMonth(int year, int month);

// Year 0 when the date is not a calendar date (a time that is not one counts as 00:00).
MessageDate HeaderDate(std::string_view date, std::string_view time);

// The minutes east of UTC of a zone code ("412C", "c12c"; blanks around it allowed); none for a
// text that is no such code, a code that names no direction but is not 0, and more than 14 hours.
std::optional<int> ZoneCodeOffset(std::string_view code);

// WhenWritten: "yyyymmddThhmmss", then, after blanks, an ISO-8601 offset ("-0500") and/or a zone
// code; the zone code decides where both stand. Year 0 when the date and time are not valid.
MessageDate WhenWrittenDate(std::string_view text);
