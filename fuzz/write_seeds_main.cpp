// write_seeds DIR: writes the seed corpora of the fuzz targets into DIR/<target>/, built with the
// test packet builder, so the fuzzers start from well-formed packets and their usual faults.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/archive_builder.h"
#include "tests/support/packet_builder.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Packets of a few shapes: one message, several conferences, odd control files and headers.
std::vector<QwkPacket> SamplePackets() {
  // The order is part of the contract: the writers below take packets[0] as the packet with one
  // message and packets[1] as the one with several conferences and CR LF line ends. Add new shapes
  // at the end.
  std::vector<QwkPacket> packets;

  QwkPacket small;
  small.messages.push_back({});
  small.messages[0].text = QwkText({"Hello there.", "Second line"});
  // The last list holds indexes into messages, counted from 0, not message numbers.
  small.conferences.push_back({0, "Main Board", {0}});
  packets.push_back(small);

  QwkPacket several;
  several.bbs_id = "SEVERAL";
  for (uint32_t i = 0; i < 6; ++i) {
    QwkMessage m;
    m.number = std::to_string(100 + i);
    m.subject = "Subject " + std::to_string(i);
    // The second argument runs from 80 for i = 0 to 830 for i = 5, so the six messages are not all
    // alike.
    m.text = SampleText(i, 80 + 150 * i);
    several.messages.push_back(m);
  }
  several.conferences.push_back({1, "General", {0, 2, 4}});
  several.conferences.push_back({7, "A name longer than twelve", {1, 3}});
  several.conferences.push_back({123, "Sales", {5, 5}});  // the same message twice
  // The false is has_index, so WriteExtractSeeds passes over this conference, while control.dat
  // can still name it.
  several.conferences.push_back({12, "No index", {}, false});
  packets.push_back(several);

  // A copy, so the conferences and all six messages stay and only the properties set below differ
  // from the packet before.
  QwkPacket odd = several;
  odd.bbs_id = "ODD,WITH,COMMAS";
  odd.control_line_end = "\n";  // line feeds only
  odd.upper_case_names = true;
  odd.messages[0].block_count = "  x   ";  // not a number
  odd.messages[1].block_count = "1";      // header only
  static constexpr char kControlBytes[] = "bytes \0\x0c\x1a\x0d in text";
  // The explicit length keeps the NUL inside the text; built from the pointer alone, the string
  // would end after "bytes ". The - 1 drops only the terminator that the literal adds.
  odd.messages[2].text = std::string(kControlBytes, sizeof kControlBytes - 1) + kQwkLineEnd;
  packets.push_back(odd);
  return packets;
}

void WriteSeed(const fs::path& dir, const std::string& name, const std::string& bytes) {
  // Does nothing when the directory is there already, so a writer can begin with any seed. Names
  // must differ within one directory, as each seed is a file of its own.
  fs::create_directories(dir);
  WriteFileBytes((dir / name).string(), bytes);
}

// The extraction target's input: the index length (2 bytes, little-endian), the index, messages.dat.
std::string ExtractInput(const std::string& index, const std::string& messages) {
  std::string input;
  // Low byte first: an index of 10 bytes gives 0x0A 0x00. Two bytes count to 65535, so a longer
  // index cannot be described.
  input += static_cast<char>(index.size() & 0xFF);
  input += static_cast<char>(index.size() >> 8 & 0xFF);
  return input + index + messages;
}

void WriteHostConfigSeeds(const fs::path& dir) {
  WriteSeed(dir, "plain", HostConfigBytes("qwk/", "msgs"));
  WriteSeed(dir, "blanks-inside", HostConfigBytes("q w k / in/", " out dir "));
  std::string early = HostConfigBytes("qwk/", "msgs");
  early[1640] = '\r';  // field 1 stops early: the later fields move
  WriteSeed(dir, "carriage-return", early);
  std::string marked = HostConfigBytes("qwk/", "msgs");
  // By the offsets in the help of qwkx, PacketDir fills bytes 2927 to 2966 and OutputDir starts at
  // 3007, so the mark falls between the two.
  marked[2990] = '\x1a';
  WriteSeed(dir, "end-mark", marked);
  // Ends 23 bytes into the 40 of PacketDir (2950 - 2927), so OutputDir is missing altogether.
  WriteSeed(dir, "short", HostConfigBytes("qwk/", "msgs").substr(0, 2950));
}

void WriteControlSeeds(const fs::path& dir, const std::vector<QwkPacket>& packets) {
  for (size_t i = 0; i < packets.size(); ++i) WriteSeed(dir, "packet-" + std::to_string(i), ControlDat(packets[i]));
  // packets[1] and not packets[2], whose lines end at LF alone: with_count finds its way by CR LF.
  std::string base = ControlDat(packets[1]);
  auto with_count = [&base](const std::string& count) {
    std::string text = base;
    size_t line = 0, at = 0;
    while (line < 10) at = text.find("\r\n", at) + 2, ++line;
    size_t end = text.find("\r\n", at);
    return text.replace(at, end - at, count);
  };
  WriteSeed(dir, "count-negative", with_count("-3"));
  // The highest count that still gives pairs: N + 1 is 32767, so ParseControlFile goes on long
  // after the text has ended. One more would wrap and give none.
  WriteSeed(dir, "count-far-above", with_count("32766"));
  WriteSeed(dir, "count-not-number", with_count("many"));
  WriteSeed(dir, "count-blank-line", with_count(""));
}

void WriteExtractSeeds(const fs::path& dir, const std::vector<QwkPacket>& packets) {
  for (size_t p = 0; p < packets.size(); ++p) {
    for (const QwkConference& conference : packets[p].conferences) {
      // Without an index file there is nothing to put in the first part of the input.
      if (!conference.has_index) continue;
      WriteSeed(dir, "packet-" + std::to_string(p) + "-" + std::to_string(conference.number),
                ExtractInput(IndexNdx(packets[p], conference), MessagesDat(packets[p])));
    }
  }
  const QwkPacket& small = packets[0];
  std::string messages = MessagesDat(small);
  WriteSeed(dir, "record-zero", ExtractInput(IndexRecord(0, 0), messages));
  WriteSeed(dir, "record-negative", ExtractInput(IndexRecord(-2, 0), messages));
  WriteSeed(dir, "record-past-end", ExtractInput(IndexRecord(999, 0), messages));
  // One whole record, then two bytes that are too few for another, since the number alone takes
  // four.
  WriteSeed(dir, "partial-record", ExtractInput(IndexRecord(2, 0) + "\x01\x02", messages));
  QwkPacket huge_count = small;
  huge_count.messages[0].block_count = "999999";
  // Index and messages both come from the changed copy, so the two parts of the input belong
  // together.
  WriteSeed(dir, "block-count-huge", ExtractInput(IndexNdx(huge_count, huge_count.conferences[0]),
                                                  MessagesDat(huge_count)));
  // The zeros start after the length, which is 10. A zero exponent byte makes MbfToReal return 0,
  // so these records name record 0.
  WriteSeed(dir, "all-zero", ExtractInput(std::string(10, '\0'), std::string(384, '\0')));
}

// The field readers' input: HEADERS.DAT's length (2 bytes, little-endian), HEADERS.DAT, messages.dat.
void WriteFieldSeeds(const fs::path& dir) {
  // A string rather than the bare character, because adding a character to a literal would move a
  // pointer instead of joining text.
  const std::string e3(1, kQwkLineEnd);
  QwkPacket packet;
  QwkMessage utf8;
  utf8.utf8 = true;
  // Both characters begin with the byte 0xE3, the line end of ordinary messages. This message
  // shows why text flagged as UTF-8 has to be split at LF instead.
  utf8.text = "\xE3\x81\x93\xE3\x82\x93\r\nline\n";
  utf8.headers = {{"To", "A name of more than twenty-five characters"}, {"Sender", "Me"},
                  {"Message-ID", "<1@x>"}, {"In-Reply-To", "<0@x>"}, {"WhenWritten", "20240115T123456-0500 412C"},
                  {"Conference", "Chat"}};
  QwkMessage qwke;
  qwke.text = "To: Long Name" + e3 + "From: Other" + e3 + "Subject: S" + e3 + e3 + "Body" + e3;
  QwkMessage kludges;
  kludges.text = "@MSGID: <a@b>" + e3 + "@TZ: c12c" + e3 + "@REPLY: r" + e3 + "@VIA: V" + e3 + "@REPLYTO: t" + e3 +
                 "\x01MSGID: 1:2/3 ab" + e3 + "\x01TZUTC: -0400" + e3 + "\xFF@SUBJECT: old" + e3 + "Body" + e3;
  kludges.headers = {{"Utf8", "false"}, {"X-FTN-AREA", "AREA"}};
  QwkMessage vote;
  vote.status = 'V';
  vote.conference = 8224;
  packet.messages = {utf8, qwke, kludges, vote};
  // The same layout as ExtractInput, with the text of HEADERS.DAT in place of the index.
  auto input = [](const std::string& headers, const std::string& messages) {
    std::string bytes;
    bytes += static_cast<char>(headers.size() & 0xFF);
    bytes += static_cast<char>(headers.size() >> 8 & 0xFF);
    return bytes + headers + messages;
  };
  const std::string headers = HeadersDatText(packet), messages = MessagesDat(packet);
  WriteSeed(dir, "sections", input(headers, messages));
  WriteSeed(dir, "duplicates", input(headers + headers, messages));
  WriteSeed(dir, "no-sections", input("", messages));
  // Section names that fit no message: unused numbers, one that is not hexadecimal, an empty one,
  // and one whose bracket is not closed before a field follows.
  WriteSeed(dir, "names-no-message", input("[81]\n[ffffffff]\n[zz]\n[]\n[80\nUtf8 = true\n", messages));
  // DOOR.ID lines in the place of HEADERS.DAT; 70000 lies above the highest conference number,
  // 65535.
  WriteSeed(dir, "door-id", input("DOOR = Door\r\nVERSION = 1\r\nAREA 1 aI\r\nAREA 70000 x\r\n", messages));
}

void WriteUnpackSeeds(const fs::path& dir, const std::vector<QwkPacket>& packets) {
  const ArchiveFormat formats[] = {ArchiveFormat::kZipDeflate, ArchiveFormat::kZipStore, ArchiveFormat::kTar,
                                   ArchiveFormat::kTarGzip, ArchiveFormat::kSevenZip};
  // Runs parallel to formats: the loop takes its length from formats and uses one index for both,
  // so a new format needs its name at the same place.
  const char* format_names[] = {"zip-deflate", "zip-store", "tar", "tar-gz", "7z"};
  for (size_t f = 0; f < std::size(formats); ++f)
    WriteSeed(dir, std::string("small-") + format_names[f], BuildPacket(packets[0], {formats[f], ""}));
  WriteSeed(dir, "several-zip", BuildPacket(packets[1]));
  // Names that lead out of the directory, a directory called like a data file, two members that
  // differ only in case, and a file that is not part of a packet.
  std::vector<ArchiveMember> hostile = {
      FileMember("../x.dat", "up"),          FileMember("/tmp/x.ndx", "absolute"),
      FileMember("a/../../b.dat", "around"), FileMember("dir\\back\\c.ndx", "backslashes"),
      DirectoryMember("x.dat"),              FileMember("\xe9t\xe9.dat", "high bytes"),
      FileMember("control.dat", "first"),    FileMember("CONTROL.DAT", "duplicate"),
      FileMember("readme.txt", "not ours"),
  };
  WriteSeed(dir, "hostile-names-zip", BuildArchive(hostile));
  std::vector<ArchiveMember> links = {SymlinkMember("messages.dat", "/etc/passwd"),
                                      HardlinkMember("001.ndx", "control.dat"),
                                      FileMember("control.dat", "text")};
  // Tar, because it can hold both symbolic and hard links.
  WriteSeed(dir, "links-tar", BuildArchive(links, {ArchiveFormat::kTar, ""}));
  WriteSeed(dir, "expands-far", BuildArchive({FileMember("messages.dat", std::string(1 << 20, ' '))}));
  std::string zip = BuildPacket(packets[0]);
  WriteSeed(dir, "truncated", TruncatedArchive(zip, zip.size() / 2));
  WriteSeed(dir, "damaged", DamagedArchive(zip, 60, 16));
  try {
    // BuildPacket runs before WriteSeed is entered, so when it throws no file is left behind and
    // the seeds of the other targets are still written.
    WriteSeed(dir, "encrypted", BuildPacket(packets[0], {ArchiveFormat::kZipDeflate, "secret"}));
  } catch (const std::exception&) {
    // This libarchive cannot write encrypted members; the fuzzer finds the flag bits itself.
  }
}

void WriteKeySeeds(const fs::path& dir) {
  // These pass through const char*, so a sequence cannot contain a NUL. The file names count along
  // the list: inserting one in the middle renames those after it.
  const char* sequences[] = {
      "abc\r",          "\x1b[A\x1b[B\x1b[C\x1b[D", "\x1b[1;5D\x1b[1;3A", "\x1bOP\x1bOQ\x1b[15~",
      "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", "\x1bx\x1b\x1b", "\x1b[Z\x1b[[A", "\x1b[<0;10;5M\x1b[<0;10;5m",
      "\x1b[<35;12;7M\x1b[<64;1;1M", "\x1b[M #!\x1b[M##!", "\xe2\x94\x80\xc3\xa9", "\x1bOj\x1bOM\x1b[7$",
  };
  int n = 0;
  for (const char* s : sequences) WriteSeed(dir, "keys-" + std::to_string(n++), s);
}

}  // namespace

void WriteMailSeeds(const fs::path& dir) {
  const std::string kSep = "\x1f";
  auto input = [&](char flags, std::vector<std::string> fields, const std::string& text) {
    // One byte of flags, then nine fields each followed by the separator, then the text. The ninth
    // separator marks where the text starts, so empty fields still have to be given.
    std::string bytes(1, flags);
    for (const std::string& field : fields) bytes += field + kSep;
    return bytes + text;
  };
  // Has a line starting with "From " and one with ">From ", the two kinds that mboxrd quotes.
  WriteSeed(dir, "classic", input(0, {"ALL", "Joe Sysop", "Hello", "", "", "", "", "EXAMPLE", "General"},
                                   QwkText({"Hi,", "From here", ">From there", "\x01PATH: 1/2", ""})));
  WriteSeed(dir, "utf8", input(1 | 16 | 32 | 64, {"Grüße an alle", "Jürgen", std::string(200, 'x'), "1:2/3 ab",
                                                  "<a@b>", "<r@example.com>", "r@h", "BBS", "Chat"},
                               "日本語\r\n\x1b[1mbold\x1b[0m\n"));
  // All nine fields are empty, so a recipient and subject can come only from the lines in the
  // text.
  WriteSeed(dir, "qwke", input(2 | 4, {"", "", "", "", "", "", "", "", ""},
                               QwkText({"To: x", "Subject: y", "", "body"}) + std::string(60, ' ')));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_seeds DIR\n");
    return 1;
  }
  fs::path out = argv[1];
  // Built once and lent to three writers by const reference, so none of them can change what the
  // next one gets.
  std::vector<QwkPacket> packets = SamplePackets();
  WriteHostConfigSeeds(out / "host_config_fuzz");
  WriteControlSeeds(out / "control_file_fuzz", packets);
  WriteExtractSeeds(out / "extract_fuzz", packets);
  WriteFieldSeeds(out / "packet_fields_fuzz");
  WriteUnpackSeeds(out / "unpack_fuzz", packets);
  WriteKeySeeds(out / "key_decode_fuzz");
  WriteMailSeeds(out / "mail_message_fuzz");
  return 0;
}
