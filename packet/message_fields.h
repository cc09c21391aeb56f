// packet/message_fields.h: the fields of a message record that its 128-byte header block gives.
// Pure. Text fields lose the blanks at their ends; the date gets a four-digit year (two-digit years
// below 70 are 20xx) and no UTC offset, as the header has none.
#pragma once

#include <string_view>

#include "packet/message_record.h"

// Sets Status, Conference (none for two blanks, 8224), Number, ReferNumber, To, From, Subject,
// Date and IsVote (status 'V') from record->Header, which holds a whole header block. The other
// fields are reset to what a message without HEADERS.DAT, QWKE or kludge lines has.
void FillHeaderFields(MessageRecord* record);

// The header's date "mm-dd-yy" and time "hh:mm"; Year 0 when the date is not a calendar date
// (a time that is not one counts as 00:00).
MessageDate HeaderDate(std::string_view date, std::string_view time);
