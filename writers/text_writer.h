// writers/text_writer.h: a message record as the classic text (writers/message_output.h): the five
// header lines from the header block as it stands, the text with its line ends as CR LF, the form
// feed line and the empty line. A UTF-8 message's lines end at LF (a CR before it included in the
// line end), so that 0xE3 bytes inside its characters stay; other texts' lines end at 0xE3.
#pragma once

#include <string>
#include <string_view>

#include "packet/message_record.h"
#include "platform/ledger.h"

void AppendTextMessage(const MessageRecord& record, std::string* out);

// A message's identity in every output format: of its Message-ID when the packet gives one, else
// of `classic_text`, the bytes AppendTextMessage gives it.
MessageIdentity TextMessageIdentity(const MessageRecord& record, std::string_view classic_text);
