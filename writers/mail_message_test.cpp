/*
 * Checks the composed mail text by reading it back. Record and kContext give a plain message, each
 * test changes the fields it is about, and ComposeMailMessage turns the two into text. Lines,
 * Headers and Body take that text apart again, with folding undone and encoded words decoded, so
 * most expectations are stated as values and do not depend on where a line was folded. One test
 * compares a whole message byte for byte; the others mostly run tables of cases.
 */
#include "writers/mail_message.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/support/packet_builder.h"

namespace {

// The defaults matter to the expectations: there is no Message-ID, so the context's Identity
// becomes the id, the date has no UTC offset, and the ReferNumber "0" means that the message
// answers nothing.
MessageRecord Record(std::string text) {
  MessageRecord record;
  record.Number = "17";
  record.ReferNumber = "0";
  record.To = "ALL";
  record.From = "Joe Sysop";
  record.Subject = "Hello";
  record.Date = {2024, 1, 15, 12, 30, 0, std::nullopt};
  record.Text = std::move(text);
  return record;
}

// The BBS id is in capitals to show both uses: lower case in the addresses, unchanged in
// X-QWK-Packet.
const MailContext kContext{"EXAMPLE", 7, "Local Chat", "0123456789abcdef0123456789abcdef", ""};

// An LF ends a line and does not start another: "a\n\nb\n" gives "a", "" and "b". Text behind the
// last LF still counts as a line, so the length checks miss nothing.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Each digit adds 6 bits, and a byte is taken from the top as soon as 8 are there. "Ss" is 18 and
// 44, so bits is 1196 with 12 bits; shifted right by 4 that is 74, "J", and 4 bits wait for the
// next digit. Used bits stay in the upper part of the word, which the 0xFF mask hides. The text
// may hold only base64 digits and the final "=".
std::string DecodeBase64(std::string_view text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = bits << 6 | static_cast<uint32_t>(digits.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// The headers of a message: name -> value, continuation lines unfolded, encoded words decoded
// (adjacent words joined, as RFC 2047 reads them).
std::map<std::string, std::string> Headers(const std::string& text) {
  std::map<std::string, std::string> headers;
  std::string name;
  // The + 1 keeps the LF of the last header line. In a text without an empty line npos + 1 wraps
  // to 0, which gives no headers at all.
  for (const std::string& line : Lines(text.substr(0, text.find("\n\n") + 1))) {
    if (line.starts_with(" ")) {
      // The leading blank stays, since folding only puts an LF before a blank that belongs to the
      // value.
      headers[name] += line;
    } else {
      name = line.substr(0, line.find(':'));
      // A header that occurs twice keeps its last value only.
      headers[name] = line.substr(line.find(':') + 1);
    }
  }
  for (auto& [key, value] : headers) {
    std::string decoded;
    size_t at = 0;
    for (size_t start; (start = value.find("=?utf-8?B?", at)) != std::string::npos;) {
      std::string between = value.substr(at, start - at);
      // Blanks between two encoded words are dropped, but those before the first word (at is 0)
      // are part of the value: in " =?..?= =?..?=" the first blank stays and the second goes.
      if (between.find_first_not_of(' ') != std::string::npos || at == 0) decoded += between;
      // The prefix "=?utf-8?B?" is 10 characters long, so the search for the end starts behind it
      // and cannot match a "?=" inside it.
      size_t end = value.find("?=", start + 10);
      decoded += DecodeBase64(value.substr(start + 10, end - start - 10));
      at = end + 2;
    }
    // Without an encoded word at is still 0, and this takes the whole value as it is.
    value = decoded + value.substr(at);
    // Just the one blank after the colon goes, so further blanks at the front would show up as a
    // difference.
    if (value.starts_with(' ')) value.erase(0, 1);
  }
  return headers;
}

std::string Body(const std::string& text) { return text.substr(text.find("\n\n") + 2); }

TEST(MailMessageTest, WholeClassicMessage) {
  // The 40 blanks are padding and must vanish, while the empty last line of the text must stay as
  // the empty line that ends the body.
  MessageRecord record = Record(QwkText({"Hi all,", "caf\x82 \xAF ok", ""}) + std::string(40, ' '));
  record.ReferNumber = "12";
  MailMessage mail = ComposeMailMessage(record, kContext);
  EXPECT_EQ(
      "From: \"Joe Sysop\" <joe.sysop@example.qwk.invalid>\n"
      "To: \"ALL\" <all@example.qwk.invalid>\n"
      "Subject: Hello\n"
      "Date: Mon, 15 Jan 2024 12:30:00 -0000\n"
      "Message-ID: <0123456789abcdef0123456789abcdef@example.qwk.invalid>\n"
      "X-QWK-Conference: 7 Local Chat\n"
      "X-QWK-Number: 17\n"
      "X-QWK-Reply-To-Number: 12\n"
      "X-QWK-Packet: EXAMPLE\n"
      "MIME-Version: 1.0\n"
      "Content-Type: text/plain; charset=utf-8\n"
      "Content-Transfer-Encoding: 8bit\n"
      "\n"
      "Hi all,\n"
      "caf\xC3\xA9 \xC2\xBB ok\n"
      "\n",
      mail.Text);
  EXPECT_EQ("joe.sysop@example.qwk.invalid", mail.Sender);
  EXPECT_EQ("Mon Jan 15 12:30:00 2024", mail.UtcDate);
}

// The subject also serves as the From name, so that each value passes through both the free text
// form and the form of a name before an address.
TEST(MailMessageTest, EveryHeaderLineFitsAndUnfoldsToTheValue) {
  // This makes 203 characters, which cannot fit in fewer than three lines.
  std::string long_ascii;
  for (int i = 0; i < 30; ++i) long_ascii += "word" + std::to_string(i) + " ";
  long_ascii += "end";
  std::string long_utf8;
  // Each round adds 25 bytes, 1003 in the end. An encoded word of 75 characters has room for 60
  // base64 digits, or 45 bytes, so the value needs more than twenty of them.
  for (int i = 0; i < 40; ++i) long_utf8 += "日本語のテキスト ";
  long_utf8 += "end";
  // Text that already looks like an encoded word has to be encoded itself, or a reader would show
  // "foo as typed". CR and LF turn into a blank each, which keeps "Bcc:" inside the subject. The
  // 120 x's have no blank to fold at, and yet must keep within the line limit.
  const struct {
    std::string subject;
    MessageCharset charset;
    std::string want;
  } kCases[] = {
      {"Plain words", MessageCharset::kCp437, "Plain words"},
      {"Gr\x81\xE1" "e", MessageCharset::kCp437, "Grüße"},
      {long_ascii, MessageCharset::kCp437, long_ascii},
      {long_utf8, MessageCharset::kUtf8, long_utf8},
      {std::string(120, 'x'), MessageCharset::kCp437, std::string(120, 'x')},  // one long word
      {"=?utf-8?B?Zm9v?= as typed", MessageCharset::kCp437, "=?utf-8?B?Zm9v?= as typed"},
      {"two  blanks", MessageCharset::kCp437, "two  blanks"},
      {"line\r\nBcc: victim@example.com", MessageCharset::kCp437, "line  Bcc: victim@example.com"},
      {"bad \xFF utf-8", MessageCharset::kUtf8, "bad \xEF\xBF\xBD utf-8"},
  };
  for (const auto& c : kCases) {
    MessageRecord record = Record("");
    record.Subject = c.subject;
    record.From = c.subject;
    record.Charset = c.charset;
    std::string text = ComposeMailMessage(record, kContext).Text;
    for (const std::string& line : Lines(text)) {
      EXPECT_LE(line.size(), 78u) << line;
      // RFC 2047 limits an encoded word to 75 characters, delimiters included; the + 2 counts the
      // closing "?=".
      for (size_t at = 0; (at = line.find("=?utf-8?B?", at)) != std::string::npos; ++at)
        EXPECT_LE(line.find("?=", at + 10) + 2 - at, 75u) << line;
    }
    std::map<std::string, std::string> headers = Headers(text);
    EXPECT_EQ(c.want, headers["Subject"]) << c.subject;
    // The address follows the name, so only the start is compared, with or without the opening
    // quote of a quoted name.
    EXPECT_TRUE(headers["From"].starts_with(c.want) || headers["From"].starts_with("\"" + c.want))
        << headers["From"];
    EXPECT_EQ(0u, headers.count("Bcc"));
  }
}

// The local part keeps letters in lower case, with one dot for a run of other characters: "J. R.
// \"Bob\" Dobbs\\" gives j.r.bob.dobbs. Accented letters lose their accents, Æ becomes "ae", and
// the Greek letter and the cent sign disappear. A name that leaves nothing becomes "unknown", and
// an empty BBS id "bbs". The id of 62 B's and "-CD" has 65 characters; a host label may have 63
// and may not end in "-", so 62 remain.
TEST(MailMessageTest, Addresses) {
  const struct {
    std::string name;
    std::string bbs_id;
    std::string want;
  } kCases[] = {
      {"Joe Sysop", "EXAMPLE", "\"Joe Sysop\" <joe.sysop@example.qwk.invalid>"},
      {"  J. R. \"Bob\" Dobbs\\ ", "MY_BBS", "\"J. R. \\\"Bob\\\" Dobbs\\\\\" <j.r.bob.dobbs@my-bbs.qwk.invalid>"},
      {"", "X", "<unknown@x.qwk.invalid>"},
      {"J\x81rgen M\x81ller", "EXAMPLE", "=?utf-8?B?SsO8cmdlbiBNw7xsbGVy?= <jurgen.muller@example.qwk.invalid>"},
      {"...", "", "\"...\" <unknown@bbs.qwk.invalid>"},
      {"x", std::string(62, 'B') + "-CD", "\"x\" <x@" + std::string(62, 'b') + ".qwk.invalid>"},
      {"\x92r\x94sk\x94" "bing \xA5o\xA4o \xE0\x9B", "X", "=?utf-8?B?w4Zyw7Zza8O2YmluZyDDkW/DsW8gzrHCog==?= <aeroskobing.nono@x.qwk.invalid>"},
  };
  for (const auto& c : kCases) {
    MessageRecord record = Record("");
    record.From = c.name;
    std::string text = ComposeMailMessage(record, {c.bbs_id, 1, "", "00", ""}).Text;
    // From: is the first header and To: the second, so this cut holds the whole From: header even
    // when it is folded.
    std::string from = text.substr(0, text.find("\nTo: "));
    for (size_t at; (at = from.find("\n ")) != std::string::npos;) from.erase(at, 1);  // unfolded
    EXPECT_EQ("From: " + c.want, from) << c.name;
  }
  MessageRecord record = Record("");
  record.ReplyTo = "<joe@example.com>";
  EXPECT_EQ("<joe@example.com>", Headers(ComposeMailMessage(record, kContext).Text)["Reply-To"]);
  // Text that is no address gives no Reply-To: header at all, not an empty one.
  record.ReplyTo = "not an address";
  EXPECT_EQ(0u, Headers(ComposeMailMessage(record, kContext).Text).count("Reply-To"));
}

// UTC is the local time minus the offset: 12:30 at -300 minutes is 17:30, and 23:00 on 31 December
// at -90 falls in the next year. An unknown zone is written -0000, a known offset of zero +0000. A
// date that does not exist, such as 29 February 2023 or hour 24, gives no Date: header and the
// epoch as UtcDate.
TEST(MailMessageTest, Dates) {
  const struct {
    MessageDate date;
    std::string header;  // "": no Date header
    std::string utc;
  } kCases[] = {
      {{2024, 1, 15, 12, 30, 0, -300}, "Mon, 15 Jan 2024 12:30:00 -0500", "Mon Jan 15 17:30:00 2024"},
      {{2024, 2, 29, 23, 59, 59, 60}, "Thu, 29 Feb 2024 23:59:59 +0100", "Thu Feb 29 22:59:59 2024"},
      {{1999, 12, 31, 23, 0, 0, -90}, "Fri, 31 Dec 1999 23:00:00 -0130", "Sat Jan  1 00:30:00 2000"},
      {{2069, 7, 4, 1, 2, 3, std::nullopt}, "Thu, 04 Jul 2069 01:02:03 -0000", "Thu Jul  4 01:02:03 2069"},
      {{1970, 1, 1, 0, 0, 0, 0}, "Thu, 01 Jan 1970 00:00:00 +0000", "Thu Jan  1 00:00:00 1970"},
      {{2023, 2, 29, 0, 0, 0, std::nullopt}, "", "Thu Jan  1 00:00:00 1970"},
      {{0, 0, 0, 0, 0, 0, std::nullopt}, "", "Thu Jan  1 00:00:00 1970"},
      {{2024, 13, 1, 0, 0, 0, std::nullopt}, "", "Thu Jan  1 00:00:00 1970"},
      {{2024, 1, 1, 24, 0, 0, std::nullopt}, "", "Thu Jan  1 00:00:00 1970"},
  };
  for (const auto& c : kCases) {
    MessageRecord record = Record("");
    record.Date = c.date;
    MailMessage mail = ComposeMailMessage(record, kContext);
    std::map<std::string, std::string> headers = Headers(mail.Text);
    EXPECT_EQ(c.header, headers.count("Date") ? headers["Date"] : "") << c.utc;
    EXPECT_EQ(c.utc, mail.UtcDate);
  }
}

// An id of the form left@right is kept, with or without its brackets, even with "=" in it. Others
// are escaped whole: in "a..b@c" the two dots in a row break the form, so "." becomes =2E and "@"
// =40. There "=" itself becomes =3D, which keeps different ids apart. Without references of its
// own a message lists the one it answers.
TEST(MailMessageTest, MessageIds) {
  const struct {
    std::string id, in_reply_to;
    std::vector<std::string> references;
    std::string want_id, want_in_reply_to, want_references;
  } kCases[] = {
      {"", "", {}, "<0123456789abcdef0123456789abcdef@example.qwk.invalid>", "", ""},
      {"abc.1@host.example", "x@y", {}, "<abc.1@host.example>", "<x@y>", "<x@y>"},
      {"<abc@host>", "", {"<r1@h>", "r2@h"}, "<abc@host>", "", "<r1@h> <r2@h>"},
      {"1:234/5 12ab34cd", "1:234/5 0000ffff", {}, "<1=3A234/5=2012ab34cd@qwk.invalid>",
       "<1=3A234/5=200000ffff@qwk.invalid>", "<1=3A234/5=200000ffff@qwk.invalid>"},
      {"a..b@c", "", {}, "<a=2E=2Eb=40c@qwk.invalid>", "", ""},
      {"x=y@z", "", {}, "<x=y@z>", "", ""},
      {"=", "", {}, "<=3D@qwk.invalid>", "", ""},
  };
  for (const auto& c : kCases) {
    MessageRecord record = Record("");
    record.MessageId = c.id;
    record.InReplyTo = c.in_reply_to;
    record.References = c.references;
    std::map<std::string, std::string> headers = Headers(ComposeMailMessage(record, kContext).Text);
    // Reading a missing header from the map gives "", so an empty expectation stands for no
    // header.
    EXPECT_EQ(c.want_id, headers["Message-ID"]) << c.id;
    EXPECT_EQ(c.want_in_reply_to, headers["In-Reply-To"]) << c.id;
    EXPECT_EQ(c.want_references, headers["References"]) << c.id;
  }
  // Many references fold, one id to a line at the most.
  MessageRecord record = Record("");
  for (int i = 0; i < 20; ++i) record.References.push_back("message" + std::to_string(i) + "@example.org");
  std::string text = ComposeMailMessage(record, kContext).Text;
  for (const std::string& line : Lines(text)) EXPECT_LE(line.size(), 78u);
  // The three other "<" belong to From:, To: and Message-ID:, so each of the 20 references must
  // occur exactly once.
  EXPECT_EQ(20u, static_cast<size_t>(std::count(text.begin(), text.end(), '<')) - 3);
}

// A Ctrl-A code is the byte and the character after it, so "\x01Bold" leaves "old", but a line
// such as "\x01PATH: 1/2" is a kludge line and goes as a whole. A code that is cut short by the
// line end must not swallow it, or two lines would be joined.
TEST(MailMessageTest, Bodies) {
  const struct {
    const char* what;
    std::string text;
    // The charset decides what ends a line: byte 0xE3 in code page 437, but LF in UTF-8, where
    // 0xE3 is the first byte of many Japanese characters.
    MessageCharset charset;
    // This many lines are left out at the start of the text, the empty line after them included; a
    // count beyond the last line gives an empty body.
    size_t header_lines;
    std::string want;
  } kCases[] = {
      {"empty", "", MessageCharset::kCp437, 0, ""},
      {"padding only", std::string(128, ' '), MessageCharset::kCp437, 0, ""},
      {"no line end at the end", "one\xE3two" + std::string(50, ' '), MessageCharset::kCp437, 0, "one\ntwo\n"},
      {"blank lines kept", QwkText({"a", "", "b", ""}), MessageCharset::kCp437, 0, "a\n\nb\n\n"},
      {"QWKE and kludge lines", QwkText({"To: Someone Long", "@MSGID: 1@x", "", "text"}),
       MessageCharset::kCp437, 3, "text\n"},
      {"header lines past the end", QwkText({"To: x"}), MessageCharset::kCp437, 5, ""},
      {"Ctrl-A codes", QwkText({"\x01" "Hred\x01" "n plain\x01"}), MessageCharset::kCp437, 0, "red plain\n"},
      {"ANSI", QwkText({"\x1b[1;31mbold\x1b[0m \x1b" "cx"}), MessageCharset::kCp437, 0, "bold x\n"},
      {"codes end at the line end", QwkText({"a\x01", "b\x1b", "c\x1b[1", "d"}) + "e\x1b[", MessageCharset::kCp437,
       0, "a\nb\nc\nd\ne\n"},
      {"UTF-8 codes end at LF", "a\x01\nb\x1b[2\nc", MessageCharset::kUtf8, 0, "a\nb\nc\n"},
      {"FidoNet kludge lines", QwkText({"\x01PATH: 1/2", "\x01" "Bold", "SEEN-BY: 1/2", "\x01MSGID 3"}),
       MessageCharset::kCp437, 0, "old\nSEEN-BY: 1/2\n"},
      {"control bytes", QwkText({"a\tb\x0c" "c\r\x1a\x7f" "d", std::string("nul\0", 4)}),
       MessageCharset::kCp437, 0, "a\tbcd\nnul\n"},
      {"cp437", QwkText({"\xC9\xCD\xBB \xE1 \xFB"}), MessageCharset::kCp437, 0, "╔═╗ ß √\n"},
      {"UTF-8 with 0xE3 inside characters", "日本語\r\nテキスト\n" + std::string(20, ' '),
       MessageCharset::kUtf8, 0, "日本語\nテキスト\n"},
      {"broken UTF-8", "ok \xE3\x81\nend", MessageCharset::kUtf8, 0, "ok \xEF\xBF\xBD\nend\n"},
      {"From lines are the mbox writer's", QwkText({"From here", ">From there"}), MessageCharset::kCp437, 0,
       "From here\n>From there\n"},
  };
  for (const auto& c : kCases) {
    MessageRecord record = Record(c.text);
    record.Charset = c.charset;
    record.HeaderLines = c.header_lines;
    EXPECT_EQ(c.want, Body(ComposeMailMessage(record, kContext).Text)) << c.what;
  }
}

// An empty number or the reference "0" gives no header, and an empty conference name leaves the
// number alone, with no blank behind it.
TEST(MailMessageTest, OptionalHeaders) {
  MessageRecord record = Record("");
  record.Number = "";
  record.ReferNumber = "0";
  std::map<std::string, std::string> headers = Headers(ComposeMailMessage(record, {"B", 3, "", "00", ""}).Text);
  EXPECT_EQ(0u, headers.count("X-QWK-Number"));
  EXPECT_EQ(0u, headers.count("X-QWK-Reply-To-Number"));
  EXPECT_EQ("3", headers["X-QWK-Conference"]);
  headers = Headers(ComposeMailMessage(record, {"B", 65535, "Gr\x81\xE1" "e", "00", ""}).Text);
  EXPECT_EQ("65535 Grüße", headers["X-QWK-Conference"]);
  record.IsVote = true;
  EXPECT_FALSE(IsMailMessage(record));
  EXPECT_TRUE(IsMailMessage(Record("")));
}

}  // namespace
