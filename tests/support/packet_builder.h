// tests/support/packet_builder.h: QWK packets for the tests, and the text qwkx must write for them.
// Written from the QWK format and the output rules alone, sharing no code with the program, so a
// test that compares qwkx's output with ExpectedConferenceText checks the program against them.
// Texts are byte strings; header fields are stored cut or filled with blanks to their widths.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/archive_builder.h"

constexpr char kQwkLineEnd = static_cast<char>(0xE3);
constexpr size_t kQwkBlock = 128;

struct QwkMessage {
  char status = ' ';
  std::string number = "1";  // 7 bytes
  std::string date = "01-15-24";
  std::string time = "12:30";
  std::string to = "ALL";     // 25 bytes, as `from` and `subject`
  std::string from = "SYSOP";
  std::string subject = "Hello";
  std::string password = {};       // 12 bytes
  std::string refer = {};          // 8 bytes
  std::string text = {};           // raw text: 0xE3 ends a line; filled with blanks to whole blocks
  std::string block_count = {};    // the 6-byte field as stored; empty: the real count, left-aligned
  char active = static_cast<char>(0xE1);
  uint16_t conference = 1;    // the header's conference number (bytes 123-124, little-endian)
  // Its section of HEADERS.DAT, key and value per line; none: no section (unless utf8).
  std::vector<std::pair<std::string, std::string>> headers = {};
  bool utf8 = false;  // "Utf8 = true" first in its section: its text ends lines with LF
};

struct QwkConference {
  int number = 0;
  std::string name;
  std::vector<int> messages = {};  // indexes into QwkPacket::messages, in index order
  bool has_index = true;
};

struct QwkPacket {
  std::string bbs_id = "TESTBBS";
  std::vector<QwkMessage> messages;
  std::vector<QwkConference> conferences;
  std::string control_line_end = "\r\n";
  bool upper_case_names = false;  // CONTROL.DAT, MESSAGES.DAT, 001.NDX in the archive
  std::vector<int> personal = {};  // messages listed in personal.ndx; none: no such file
  bool has_control = true;   // false: no control.dat in the packet
  std::string door_id;       // DOOR.ID as it stands; empty: no such file
  std::string toreader_ext;  // TOREADER.EXT, the same
};

// Each line followed by 0xE3, as QWK texts are stored.
std::string QwkText(const std::vector<std::string>& lines);

// control.dat: the usual eleven lines (line 5 "00000," + BbsId, line 11 the conference count
// less one), a number and a name line per conference, and three closing lines.
std::string ControlDat(const QwkPacket& packet);
// The 128-byte header block of a message.
std::string HeaderBlock(const QwkMessage& message);
// The message's text blocks: its text filled with blanks to a multiple of 128 bytes.
std::string TextBlocks(const QwkMessage& message);
// messages.dat: the packet's own block 1, then every message in order.
std::string MessagesDat(const QwkPacket& packet);
// The block at which message `index` starts in MessagesDat (block 1 is the packet's own).
int32_t FirstBlockOf(const QwkPacket& packet, int index);

// HEADERS.DAT: a section "[offset]" (the header's byte offset in messages.dat, lower-case hex) of
// "key = value" lines for each message that has one, CR LF line ends; "" when none has.
std::string HeadersDatText(const QwkPacket& packet);

// The four MBF single bytes of `value`: exponent byte last, biased by 129, 0 for the value 0.
std::string MbfSingle(double value);
// One 5-byte index record: MbfSingle(block) and the conference byte.
std::string IndexRecord(double block, uint8_t conference);
std::string IndexNdx(const QwkPacket& packet, const QwkConference& conference);
// "007.ndx", "1234.ndx" (upper-case extension with upper_case_names).
std::string IndexName(const QwkPacket& packet, int number);

// control.dat, messages.dat and the index files as archive members, to change before archiving.
std::vector<ArchiveMember> PacketMembers(const QwkPacket& packet);
std::string BuildPacket(const QwkPacket& packet, const ArchiveOptions& options = {});

// The text qwkx appends for one message and for a whole conference (its index order). A UTF-8
// message's lines end at LF (CR LF counting as one line end), its 0xE3 bytes are text.
std::string ExpectedMessageText(const QwkMessage& message);
std::string ExpectedConferenceText(const QwkPacket& packet, const QwkConference& conference);

// The messages that `index` lists, read from a messages.dat as the QWK format lays it out: the
// header fields at their offsets, the text blocks its block count names (record numbers below 1
// or beyond 32 bits meaning block 1). For packets made elsewhere, such as the real one among the
// fixtures.
std::vector<QwkMessage> IndexedMessages(const std::string& messages_dat, const std::string& index);
// The messages of conference `number` found without an index: messages.dat walked from block 2,
// each block reached taken as a header whose block count (below 1 counting as 1) leads to the
// next, a last partial block none; those whose header carries `number`, in file order.
std::vector<QwkMessage> MessagesOfConference(const std::string& messages_dat, uint16_t number);
// The text qwkx appends for such messages.
std::string ExpectedMessagesText(const std::vector<QwkMessage>& messages);

// The regular files of an archive by name, read with libarchive.
std::map<std::string, std::string> ArchiveFiles(const std::string& archive);

// A marbex2.cfg of 3047 bytes: blanks everywhere but the two 40-byte fields.
std::string HostConfigBytes(const std::string& packet_dir, const std::string& output_dir);

// A believable message text of about `size` bytes (whole lines of words), the same for a seed.
std::string SampleText(uint32_t seed, size_t size);
