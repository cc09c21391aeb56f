// packet/message_fields.h: the fields of a message record from what the packet gives: the 128-byte
// header block, its section of HEADERS.DAT and the header lines at the top of its text. Text fields
// lose the blanks at their ends; the date gets a four-digit year (two-digit years below 70 are
// 20xx). Where several give a field, HEADERS.DAT comes first, then the text's lines, then the
// header block.
#pragma once

#include <string_view>

#include "packet/message_record.h"

class HeadersDat;

// Sets Status, Conference (none for two blanks, 8224), Number, ReferNumber, To, From, Subject,
// Date and IsVote (status 'V') from record->Header, which holds a whole header block. The other
// fields are reset to what a message without HEADERS.DAT, QWKE or kludge lines has. Pure.
void FillHeaderFields(MessageRecord* record);

// Every field from record->Header, record->Text and, when `headers` is not null, the section of
// HEADERS.DAT that names record->HeaderOffset: the charset (UTF-8 where it says Utf8 = true), the
// full-length To, From and Subject, the ids, the date and its UTC offset (WhenWritten's, else that
// of a @TZ: line), and the header lines at the top of the text (packet/text_header_lines.h).
void FillMessageRecord(HeadersDat* headers, MessageRecord* record);
