// writers/message_output.h: the classic text of one message of messages.dat. Pure: the caller reads
// the 128-byte blocks. The header gives four lines at full field widths (46, 47, 31 and 31
// characters) and an empty one; in the text blocks byte 0xE3 becomes a line end and every other
// byte is copied unchanged. Line ends are CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "packet/message_header.h"

// Appends the five header lines of a header block and returns its MessageBlockCount.
int32_t AppendMessageHeader(const char* header_block, std::string* out);
// Appends text bytes (whole blocks, or a run of them) as text.
void AppendMessageText(const char* text, size_t size, std::string* out);
// Appends the end of a message: a form feed line and an empty line.
void AppendMessageEnd(std::string* out);
