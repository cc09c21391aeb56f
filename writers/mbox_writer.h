// writers/mbox_writer.h: mail messages as mboxrd entries, to append to an mbox file. Pure.
// An entry is a "From " line (the sender and the date in UTC), the message with one more ">"
// before every line that reads ">*From ", and an empty line, every line ended by LF.
#pragma once

#include <string>
#include <string_view>

#include "writers/mail_message.h"

void AppendMboxEntry(const MailMessage& message, std::string* out);

// What goes before the first entry appended to an mbox whose last bytes are `tail`: line ends so
// that the entry starts after an empty line (nothing for an empty file).
std::string_view MboxSeparatorAfter(std::string_view tail);
