// writers/mail_message.h: one message record as an Internet mail message (RFC 5322 with MIME
// headers), the entry that the mbox and Maildir writers store. Pure. The text is UTF-8 with LF
// line ends: header values that are not plain ASCII become RFC 2047 encoded words, every header
// line is folded to at most 78 characters, and the body is the record's text without its QWKE and
// kludge lines, Ctrl-A codes, ANSI escape sequences, other control bytes and block padding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "packet/message_record.h"

struct MailContext {
  std::string BbsId;                 // the host part of the addresses, and X-QWK-Packet
  uint16_t ConferenceNumber = 0;
  std::string ConferenceName;        // code page 437, the whole name control.dat gives it
  std::string Identity;              // the message's identity in hex: its Message-ID when it has none
  std::string InReplyTo;             // the message it answers when the record names none, or ""
};

struct MailMessage {
  std::string MessageId;  // "<...>"
  std::string Sender;    // the From: address, for an envelope line
  std::string UtcDate;   // the date in UTC as asctime gives it ("Mon Jan 15 17:30:00 2024"),
                         // taken as UTC when the zone is unknown; the epoch for no date
  std::string Text;      // headers, an empty line, the body; every line ends in LF
  int64_t UtcSeconds = 0;  // the date of UtcDate in seconds since the epoch
};

// A record with no text (a vote) is no mail message: the writers leave it out.
bool IsMailMessage(const MessageRecord& record);

MailMessage ComposeMailMessage(const MessageRecord& record, const MailContext& context);
// The same into `mail`, whose texts' buffers are reused.
void ComposeMailMessage(const MessageRecord& record, const MailContext& context, MailMessage* mail);

// "<...>" for a message id of the packet: as it is when it is "left@right" of dot-atoms, else
// every byte outside the plain characters as =XX under the host "qwk.invalid", so that the same
// packet id gives the same mail id in every message that names it.
std::string MailMessageId(std::string_view packet_id);
