/*
 * Turns a QwkPacket description into the bytes of a packet and, separately, into the text expected
 * from its messages. PacketMembers gathers the member files and BuildPacket archives them. Index
 * records and HEADERS.DAT offsets both come from FirstBlocks, which has to agree with the sizes
 * MessagesDat writes. The reading half goes the other way: MessageAt turns stored blocks back into
 * QwkMessage values, reached through an index or by walking the blocks, so ExpectedMessageText
 * serves built and existing packets alike.
 */
#include "tests/support/packet_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace {

// Cut or filled with blanks to `width`.
std::string Padded(std::string_view text, size_t width) {
  std::string out(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

// Rounds up: 128 bytes give 1 block, 129 give 2, an empty text gives 0. The header block is not
// counted, so callers add 1 for it.
size_t TextBlockCount(const QwkMessage& message) {
  return (message.text.size() + kQwkBlock - 1) / kQwkBlock;
}

// What the stored 6-byte block count field says, read as a number text is read: its blanks
// removed, an optional sign, then decimal digits or "$" and hexadecimal digits; anything else
// counts as 0.
long DeclaredBlocks(const QwkMessage& message) {
  // An empty field stands for the count HeaderBlock writes in that case, so both places must add
  // the same 1 for the header.
  if (message.block_count.empty()) return static_cast<long>(TextBlockCount(message)) + 1;
  std::string text;
  for (char c : Padded(message.block_count, 6))
    if (c != ' ') text += c;
  // The sign comes before the "$": "-$1F" gives -31, while "$-1F" fails the digit check and gives
  // 0.
  bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.erase(0, 1);
  bool hex = !text.empty() && text[0] == '$';
  if (hex) text.erase(0, 1);
  const char* digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
  // A blank field, a lone sign and a lone "$" end up empty here. Checking the digits first also
  // keeps std::stol from throwing or stopping halfway, as it would at "12x".
  if (text.empty() || text.find_first_not_of(digits) != std::string::npos) return 0;
  long value = std::stol(text, nullptr, hex ? 16 : 10);  // at most 5 digits: no overflow
  return negative ? -value : value;
}

std::string LowerOrUpper(const QwkPacket& packet, std::string name) {
  if (packet.upper_case_names)
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

}  // namespace

std::string QwkText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + kQwkLineEnd;
  return text;
}

std::string ControlDat(const QwkPacket& packet) {
  // The conference count is made signed before 1 is taken off, so a packet without conferences
  // writes -1 and not a huge unsigned number.
  std::vector<std::string> lines = {
      "Test Board BBS",   "Testville, TX", "555-555-0100",   "Pat Sysop, Sysop",
      "00000," + packet.bbs_id, "01-15-2024,12:30:00", "TEST USER", "",
      "0",                "0",
      std::to_string(static_cast<long>(packet.conferences.size()) - 1)};
  for (const QwkConference& conference : packet.conferences) {
    lines.push_back(std::to_string(conference.number));
    lines.push_back(conference.name);
  }
  for (const char* closing : {"HELLO", "NEWS", "GOODBYE"}) lines.push_back(closing);
  std::string text;
  for (const std::string& line : lines) text += line + packet.control_line_end;
  return text;
}

std::string HeaderBlock(const QwkMessage& message) {
  // A given block_count is stored even when it disagrees with the text; the blocks that follow
  // still go by the text's real size. Without one, 300 bytes of text give 3 text blocks and the
  // count "4".
  std::string count = message.block_count.empty()
                          ? std::to_string(TextBlockCount(message) + 1)
                          : message.block_count;
  // The fields start at bytes 0, 1, 8, 16, 21, 46, 71, 96, 108, 116, 122 and 123, and the last
  // three bytes fill the block to 128. MessageAt reads at the same offsets, so a change of width
  // or order has to be made in both.
  std::string block;
  block += message.status;
  block += Padded(message.number, 7);
  block += Padded(message.date, 8);
  block += Padded(message.time, 5);
  block += Padded(message.to, 25);
  block += Padded(message.from, 25);
  block += Padded(message.subject, 25);
  block += Padded(message.password, 12);
  block += Padded(message.refer, 8);
  block += Padded(count, 6);
  block += message.active;
  // Low byte first: conference 300 (0x012C) is stored as 0x2C, 0x01.
  block += static_cast<char>(message.conference & 0xFF);
  block += static_cast<char>(message.conference >> 8);
  // The length has to be given: taken as a C string, the literal would end at its first zero byte
  // and add nothing.
  block += std::string("\x00\x00\x00", 3);  // logical number, net tag
  if (block.size() != kQwkBlock) throw std::logic_error("header block size");
  return block;
}

std::string TextBlocks(const QwkMessage& message) {
  // The width is the text size rounded up to whole blocks, so Padded only fills here and cuts
  // nothing.
  return Padded(message.text, TextBlockCount(message) * kQwkBlock);
}

std::string MessagesDat(const QwkPacket& packet) {
  std::string data = Padded("Produced by the qwkx test packet builder", kQwkBlock);
  for (const QwkMessage& message : packet.messages) data += HeaderBlock(message) + TextBlocks(message);
  return data;
}

// The first block of every message, and one past the last.
std::vector<int64_t> FirstBlocks(const QwkPacket& packet) {
  // Block 1 is the packet's own, so messages start at 2. Texts of 300 and 0 bytes give {2, 6, 7}:
  // 2 + 1 header + 3 text blocks, then 6 + 1. A block_count set by hand has no influence.
  std::vector<int64_t> blocks = {2};
  for (const QwkMessage& message : packet.messages)
    blocks.push_back(blocks.back() + 1 + static_cast<int64_t>(TextBlockCount(message)));
  return blocks;
}

int32_t FirstBlockOf(const QwkPacket& packet, int index) {
  // `index` must lie between 0 and the number of messages; that number itself gives the block
  // after the last message.
  return static_cast<int32_t>(FirstBlocks(packet)[static_cast<size_t>(index)]);
}

std::string MbfSingle(double value) {
  // Zero has no leading 1 bit for the formula below to drop, so it is handled apart.
  if (value == 0) return std::string(4, '\0');
  // For 6, frexp gives 0.75 and exponent 3, so the mantissa is 0.5 * 2^23 = 0x400000 and the
  // biased exponent 131; the bytes are 00 00 40 83.
  int exponent = 0;
  double fraction = std::frexp(std::fabs(value), &exponent);  // 0.5 <= fraction < 1
  // value = (1 + m / 2^23) * 2^(e - 129), with 1 + m / 2^23 = 2 * fraction.
  auto mantissa = static_cast<uint32_t>(std::ldexp(2 * fraction - 1, 23));
  int biased = exponent - 1 + 129;
  // An exponent byte of 0 means the value 0, so 1 is the lowest usable one.
  if (biased < 1 || biased > 255) throw std::out_of_range("no MBF single for this value");
  std::string bytes(4, '\0');
  bytes[0] = static_cast<char>(mantissa & 0xFF);
  bytes[1] = static_cast<char>((mantissa >> 8) & 0xFF);
  // The sign takes the top bit, which is free because the mantissa's leading 1 is implied and not
  // stored.
  bytes[2] = static_cast<char>(((mantissa >> 16) & 0x7F) | (value < 0 ? 0x80 : 0));
  bytes[3] = static_cast<char>(biased);
  return bytes;
}

std::string IndexRecord(double block, uint8_t conference) {
  return MbfSingle(block) + static_cast<char>(conference);
}

std::string IndexNdx(const QwkPacket& packet, const QwkConference& conference) {
  std::vector<int64_t> first_blocks = FirstBlocks(packet);
  std::string index;
  // List order is kept and a message listed twice gets two records. The record holds only the low
  // byte of the conference number (300 gives 44); the file name made by IndexName has all of it.
  for (int message : conference.messages)
    index += IndexRecord(static_cast<double>(first_blocks[static_cast<size_t>(message)]),
                         static_cast<uint8_t>(conference.number));
  return index;
}

std::string IndexName(const QwkPacket& packet, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "%03d.ndx", number);
  return LowerOrUpper(packet, name);
}

std::string HeadersDatText(const QwkPacket& packet) {
  std::string out;
  for (size_t i = 0; i < packet.messages.size(); ++i) {
    const QwkMessage& message = packet.messages[i];
    // A UTF-8 message gets a section even without headers of its own, as the Utf8 line has to
    // stand somewhere.
    if (message.headers.empty() && !message.utf8) continue;
    char name[32];
    // Blocks count from 1 and offsets from 0: a message at block 6 starts at byte 5 * 128 = 640,
    // written "[280]".
    std::snprintf(name, sizeof name, "[%llx]\r\n",
                  static_cast<unsigned long long>(FirstBlockOf(packet, static_cast<int>(i)) - 1) * kQwkBlock);
    out += name;
    if (message.utf8) out += "Utf8 = true\r\n";
    for (const auto& [key, value] : message.headers) out += key + " = " + value + "\r\n";
  }
  return out;
}

std::vector<ArchiveMember> PacketMembers(const QwkPacket& packet) {
  std::vector<ArchiveMember> members;
  if (packet.has_control) members.push_back(FileMember(LowerOrUpper(packet, "control.dat"), ControlDat(packet)));
  members.push_back(FileMember(LowerOrUpper(packet, "messages.dat"), MessagesDat(packet)));
  if (std::string headers = HeadersDatText(packet); !headers.empty())
    members.push_back(FileMember(LowerOrUpper(packet, "headers.dat"), headers));
  if (!packet.door_id.empty()) members.push_back(FileMember(LowerOrUpper(packet, "door.id"), packet.door_id));
  if (!packet.toreader_ext.empty())
    members.push_back(FileMember(LowerOrUpper(packet, "toreader.ext"), packet.toreader_ext));
  for (const QwkConference& conference : packet.conferences)
    if (conference.has_index)
      members.push_back(FileMember(IndexName(packet, conference.number), IndexNdx(packet, conference)));
  if (!packet.personal.empty()) {
    // Passed through IndexNdx as conference 0, so these records carry conference byte 0 whatever
    // conference the message belongs to.
    QwkConference personal{0, "", packet.personal};
    members.push_back(FileMember(LowerOrUpper(packet, "personal.ndx"), IndexNdx(packet, personal)));
  }
  return members;
}

std::string BuildPacket(const QwkPacket& packet, const ArchiveOptions& options) {
  return BuildArchive(PacketMembers(packet), options);
}

std::string ExpectedMessageText(const QwkMessage& message) {
  const std::string crlf = "\r\n";
  std::string out;
  // The fields keep their full stored widths, so blanks at the end of a line are part of the
  // expected text.
  out += "Date: " + Padded(message.date, 8) + " (" + Padded(message.time, 5) + ")" +
         std::string(10, ' ') + "Number:" + Padded(message.number, 7) + crlf;
  out += "  To: " + Padded(message.to, 25) + " " + "Refer#:" + Padded(message.refer, 8) + crlf;
  out += "From: " + Padded(message.from, 25) + crlf;
  out += "Subj: " + Padded(message.subject, 25) + crlf;
  out += crlf;
  // The declared count includes the header block. A count of 1, 0, below 0 or unreadable therefore
  // leaves no text.
  long text_blocks = std::max(0L, DeclaredBlocks(message) - 1);
  // A count that is too small merely cuts the text, but one that is too large would need bytes of
  // the next message, which are not at hand here.
  if (static_cast<size_t>(text_blocks) > TextBlockCount(message))
    throw std::logic_error("the block count runs into the next message");
  // The blanks that fill the last block stay in. With 300 bytes of text and a declared count of 3,
  // the first 256 bytes are used.
  std::string text = TextBlocks(message).substr(0, static_cast<size_t>(text_blocks) * kQwkBlock);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // The CR of a CR LF is dropped because the LF after it writes a whole line end; a CR standing
    // alone is kept as text.
    if (message.utf8 && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    // In UTF-8 the byte 0xE3 can begin a character, so it must not end a line there.
    if (c == (message.utf8 ? '\n' : kQwkLineEnd))
      out += crlf;
    else
      out += c;
  }
  out += "\f" + crlf + crlf;
  return out;
}

std::string ExpectedConferenceText(const QwkPacket& packet, const QwkConference& conference) {
  std::string out;
  for (int message : conference.messages)
    out += ExpectedMessageText(packet.messages[static_cast<size_t>(message)]);
  return out;
}

double MbfValue(std::string_view bytes) {
  // Goes through uint8_t because a plain char may be signed, which would make bytes from 0x80 up
  // negative.
  auto b = [&](int i) { return static_cast<uint8_t>(bytes[static_cast<size_t>(i)]); };
  if (b(3) == 0) return 0;
  // Undoes MbfSingle: 00 00 40 83 gives a mantissa of 1 + 0x400000 / 2^23 = 1.5, times 2^(131 -
  // 129), which is 6.
  double mantissa = 1 + ((b(2) & 0x7F) * 65536.0 + b(1) * 256.0 + b(0)) / 8388608.0;
  return std::ldexp((b(2) & 0x80) ? -mantissa : mantissa, b(3) - 129);
}

namespace {
// The message whose header is block `block` of messages.dat, as the QWK format lays it out.
QwkMessage MessageAt(const std::string& messages_dat, size_t block) {
  std::string header = messages_dat.substr((block - 1) * kQwkBlock, kQwkBlock);
  // A partial block at the end of the data comes out of substr short, without an exception of its
  // own.
  if (header.size() != kQwkBlock) throw std::out_of_range("message header past messages.dat");
  // HEADERS.DAT is not consulted, so utf8 stays false and the text is later split at 0xE3.
  QwkMessage m;
  m.status = header[0];
  m.number = header.substr(1, 7);
  m.date = header.substr(8, 8);
  m.time = header.substr(16, 5);
  m.to = header.substr(21, 25);
  m.from = header.substr(46, 25);
  m.subject = header.substr(71, 25);
  m.password = header.substr(96, 12);
  m.refer = header.substr(108, 8);
  m.block_count = header.substr(116, 6);
  m.active = header[122];
  m.conference = static_cast<uint16_t>(static_cast<uint8_t>(header[123]) | static_cast<uint8_t>(header[124]) << 8);
  // block_count now holds six stored bytes and is not empty, so the count comes from the field and
  // not from the text, which is still unset.
  long blocks = DeclaredBlocks(m);
  // The text starts right after the header. substr stops at the end of the data, so a count
  // reaching beyond it gives a shorter text.
  if (blocks > 1) m.text = messages_dat.substr(block * kQwkBlock, static_cast<size_t>(blocks - 1) * kQwkBlock);
  return m;
}
}  // namespace

std::vector<QwkMessage> IndexedMessages(const std::string& messages_dat, const std::string& index) {
  std::vector<QwkMessage> messages;
  // Fewer than five bytes left at the end make no record and are passed over.
  for (size_t at = 0; at + 5 <= index.size(); at += 5) {
    double value = std::round(MbfValue(std::string_view(index).substr(at, 4)));
    // A record number below 1, or one too large for 32 bits (which reads as 0), means block 1.
    size_t block = value < 1 || value >= 2147483648.0 ? 1 : static_cast<size_t>(value);
    messages.push_back(MessageAt(messages_dat, block));
  }
  return messages;
}

std::vector<QwkMessage> MessagesOfConference(const std::string& messages_dat, uint16_t number) {
  std::vector<QwkMessage> messages;
  // A header is read only when its whole block lies within the data, so MessageAt does not throw
  // for a partial last block.
  for (size_t block = 2; block * kQwkBlock <= messages_dat.size();) {
    QwkMessage m = MessageAt(messages_dat, block);
    if (m.conference == number) messages.push_back(m);
    // Moving on by at least one block keeps a count of 0 or less from stopping the walk on the
    // spot.
    block += static_cast<size_t>(std::max(1L, DeclaredBlocks(m)));
  }
  return messages;
}

std::string ExpectedMessagesText(const std::vector<QwkMessage>& messages) {
  std::string out;
  for (const QwkMessage& message : messages) out += ExpectedMessageText(message);
  return out;
}

std::map<std::string, std::string> ArchiveFiles(const std::string& archive_bytes) {
  std::map<std::string, std::string> files;
  archive* a = archive_read_new();
  // The formats the archive builder writes.
  archive_read_support_format_zip(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_7zip(a);
  archive_read_support_filter_all(a);
  if (archive_read_open_memory(a, archive_bytes.data(), archive_bytes.size()) != ARCHIVE_OK) {
    // The handle is a raw pointer, so it has to be freed by hand before the exception leaves.
    archive_read_free(a);
    throw std::runtime_error("not an archive");
  }
  archive_entry* entry;
  while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    std::string data;
    char buffer[65536];
    for (la_ssize_t n; (n = archive_read_data(a, buffer, sizeof buffer)) > 0;)
      data.append(buffer, static_cast<size_t>(n));
    // When a name occurs twice, the later entry replaces the earlier one.
    files[archive_entry_pathname(entry)] = data;
  }
  archive_read_free(a);
  return files;
}

std::string HostConfigBytes(const std::string& packet_dir, const std::string& output_dir) {
  // 2927 + 40 + 40 + 40 = 3047 bytes: the packet directory stands at offset 2927, the output
  // directory at 3007. Longer paths are cut to 40 bytes.
  return std::string(2927, ' ') + Padded(packet_dir, 40) + std::string(40, ' ') +
         Padded(output_dir, 40);
}

std::string SampleText(uint32_t seed, size_t size) {
  static const char* const kWords[] = {
      "the",    "modem",   "board",  "message", "reply",   "sysop",    "door",   "file",
      "upload", "network", "node",   "echo",    "packet",  "offline",  "reader", "baud",
      "we",     "call",    "again",  "tonight", "about",   "a",        "new",    "version",
      "it",     "works",   "fine",   "but",     "the",     "transfer", "was",    "slow",
      "thanks", "for",     "help",   "anyone",  "know",    "how",      "to",     "fix",
      "this",   "is",      "on",     "my",      "system",  "since",    "last",   "week"};
  // The standard fixes the numbers mt19937 yields for a seed, but not those of its distributions,
  // so plain remainders keep the text the same with every library.
  std::mt19937 random(seed);
  std::string text, line;
  while (text.size() < size) {
    const char* word = kWords[random() % (sizeof kWords / sizeof kWords[0])];
    // The 1 is the blank between words: a line of 68 bytes still takes a word of 3 letters, but
    // not one of 4.
    if (line.size() + 1 + std::string_view(word).size() > 72) {
      // About one line in six gets a full stop and a second line end, which leaves an empty line
      // like a paragraph break.
      text += line + (random() % 6 == 0 ? "." + std::string(1, kQwkLineEnd) : "") + kQwkLineEnd;
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  // Words still waiting in `line` are dropped. The text has at least `size` bytes and, as a
  // finished line adds at most 75, at most 74 more.
  return text;
}
