// packet/text_header_lines.h: the lines at the top of a message's text that carry header fields.
// Pure. QWKE lines "To:", "From:", "Subject:" (and the older "Title:" and "@SUBJECT:", the latter
// behind a 0xFF byte or not), and a blank line after them that may be missing; @ kludges "@MSGID:",
// "@REPLY:", "@TZ:" (a zone code, packet/message_date.h), "@VIA:", "@REPLYTO:"; FidoNet kludges:
// byte 1 and an upper-case word, then ':' or a blank ("\x01MSGID: 1:2/3 abcd", "\x01TZUTC: -0500").
// In any order, only at the top: the first other line ends them, so a "To:" further down is text.
// Each line ends at the text's line end (0xE3, or LF for UTF-8) or at a CR (with a LF after it).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "packet/message_record.h"

struct TextHeaderLines {
  std::string To = {};         // the first value of each kind, blanks around it removed
  std::string From = {};
  std::string Subject = {};    // Subject:, Title: or @SUBJECT:
  std::string MessageId = {};  // @MSGID: or \x01MSGID:, without angle brackets
  std::string InReplyTo = {};  // @REPLY: or \x01REPLY:, the same
  std::string ReplyTo = {};    // @REPLYTO:
  std::string Via = {};        // @VIA:
  std::optional<int> UtcOffsetMinutes = {};  // @TZ: or \x01TZUTC:, minutes east of UTC
  size_t Bytes = 0;  // how many bytes of the text they take (the blank line after QWKE lines and
                     // line ends included)
};

TextHeaderLines ReadTextHeaderLines(std::string_view text, MessageCharset charset);

// A message id as the packet writes it ("<1@vert>", blanks around it) without its angle brackets.
std::string WithoutAngleBrackets(std::string_view id);
