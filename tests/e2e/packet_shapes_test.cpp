// The packet shapes that today's hubs and BBS software send, end to end: no control.dat, no index
// files, HEADERS.DAT with UTF-8 messages, DOOR.ID and TOREADER.EXT, and a HEADERS.DAT of garbage.
// Each packet is run with "all" and with --list; every output file is what the test-side packet
// builder says it must be.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <map>

#include "tests/support/packet_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

QwkMessage MessageIn(uint16_t conference, uint32_t seed) {
  QwkMessage m;
  m.number = std::to_string(seed);
  m.conference = conference;
  m.text = SampleText(seed, 200 + 50 * seed);
  return m;
}

// Conferences 3 and 1 in the headers, one message of no conference (8224), no index, no control.dat.
QwkPacket HubPacket() {
  QwkPacket packet;
  packet.has_control = false;
  packet.messages = {MessageIn(3, 1), MessageIn(1, 2), MessageIn(8224, 3), MessageIn(3, 4)};
  return packet;
}

// Index files for 2 and 10, and a message of 5 that no index lists.
QwkPacket IndexOnlyPacket() {
  QwkPacket packet;
  packet.has_control = false;
  packet.messages = {MessageIn(2, 1), MessageIn(10, 2), MessageIn(2, 3), MessageIn(5, 4)};
  packet.conferences = {{2, "", {2, 0}}, {10, "", {1}}};
  return packet;
}

// UTF-8 messages named by HEADERS.DAT (0xE3 leads their characters), a conference it names, the
// maker in DOOR.ID and the areas of TOREADER.EXT.
QwkPacket ModernPacket() {
  QwkPacket packet;
  packet.has_control = false;
  QwkMessage greeting = MessageIn(7, 1);
  greeting.utf8 = true;
  greeting.text = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\r\nsecond line\n\xE3\x81\x82";
  greeting.headers = {{"Conference", "Local Chat"}, {"To", "Someone With A Name Longer Than Twenty-Five"},
                      {"WhenWritten", "20240115T123000 412C"}};
  QwkMessage plain = MessageIn(7, 2);
  plain.text = QwkText({"To: Far Away", "", "Plain code page 437 \xE3 text"});
  QwkMessage other = MessageIn(9, 3);
  other.utf8 = true;
  other.text = "caf\xC3\xA9\n";
  packet.messages = {greeting, plain, other};
  packet.conferences = {{9, "", {2}}};  // counted through its index
  packet.door_id = "DOOR = TestDoor\r\nVERSION = 2.1\r\nSYSTEM = Test BBS\r\n";
  packet.toreader_ext = "AREA 7 aI\r\nAREA 9 a\r\n";
  return packet;
}

class PacketShapesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"qwk", "msgs", "q-work"}) fs::create_directory(dir_.File(sub));
    WriteFileBytes(dir_.File("marbex2.cfg"), HostConfigBytes("qwk/", "msgs"));
  }

  ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), QWKX_BINARY);
    return RunProgram(args, dir_.path);
  }

  // The output files, by name.
  std::map<std::string, std::string> Outputs() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_.File("msgs")))
      if (!entry.path().filename().string().starts_with(".qwkx-ledger.sqlite"))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return files;
  }

  TempDir dir_;
};

TEST_F(PacketShapesTest, PacketsWithoutControlFile) {
  const std::string kIdLine = "qwkx: BBS id \"VERT\" taken from the packet name (the packet has no control.dat)\n";
  const QwkPacket hub = HubPacket(), index_only = IndexOnlyPacket(), modern = ModernPacket();
  // The text of these messages of the packet, in this order.
  auto text = [](const QwkPacket& packet, std::vector<size_t> messages) {
    std::string out;
    for (size_t i : messages) out += ExpectedMessageText(packet.messages[i]);
    return out;
  };
  const struct {
    const QwkPacket& packet;
    std::string all_out;
    std::map<std::string, std::string> files;
    std::string listing;
    const char* note;
  } kCases[] = {
      {hub, "Working!!!\nVERT.001: 1 messages\nWorking!!!\nVERT.003: 2 messages\nDone.\n",
       {{"VERT.001", text(hub, {1})}, {"VERT.003", text(hub, {0, 3})}},
       "BBS id: VERT\nMaker: not named (no DOOR.ID)\nFiles: control.dat no, index files 0, HEADERS.DAT no\n"
       "001  Conference 1  1  messages.dat\n003  Conference 3  2  messages.dat\n",
       "a hub packet: no index files; 8224 is no conference"},
      {index_only,
       "Working!!!\nVERT.002: 2 messages\nWorking!!!\nVERT.005: 1 messages\nWorking!!!\nVERT.010: 1 messages\n"
       "Done.\n",
       {{"VERT.002", text(index_only, {2, 0})}, {"VERT.005", text(index_only, {3})}, {"VERT.010", text(index_only, {1})}},
       "BBS id: VERT\nMaker: not named (no DOOR.ID)\nFiles: control.dat no, index files 2, HEADERS.DAT no\n"
       "002  Conference 2   2  index\n005  Conference 5   1  messages.dat\n010  Conference 10  1  index\n",
       "index files, and a conference the headers add"},
      {modern, "Working!!!\nVERT.007: 2 messages\nWorking!!!\nVERT.009: 1 messages\nDone.\n",
       {{"VERT.007", text(modern, {0, 1})}, {"VERT.009", text(modern, {2})}},
       "BBS id: VERT\nMaker: TestDoor 2.1\n"
       "Files: control.dat no, index files 1, HEADERS.DAT yes, TOREADER.EXT 2 areas\n"
       "007  Local Chat    2  messages.dat  1 UTF-8\n009  Conference 9  1  index         1 UTF-8\n",
       "HEADERS.DAT, UTF-8, DOOR.ID and TOREADER.EXT"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.note);
    for (const auto& entry : fs::directory_iterator(dir_.File("msgs"))) fs::remove(entry.path());
    WriteFileBytes(dir_.File("qwk/vert.qwk"), BuildPacket(c.packet));
    ProgramResult run = Run({"vert.qwk", "all"});
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_EQ(c.all_out, run.out);
    EXPECT_EQ(kIdLine, run.err);
    EXPECT_EQ(c.files, Outputs());
    run = Run({"--list", "vert.qwk"});
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_EQ(c.listing, run.out);
    EXPECT_EQ(kIdLine, run.err);
    run = Run({"vert.qwk", "4"});  // no such conference in any of them
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ(kIdLine + "qwkx: conference 4 is not in vert.qwk\n", run.err);
  }
}

// Whatever HEADERS.DAT holds, the messages come out: long lines, binary bytes, duplicate sections,
// sections that name no message, a section that flags one message UTF-8.
TEST_F(PacketShapesTest, HostileHeadersDat) {
  QwkPacket packet;
  packet.messages = {MessageIn(1, 1), MessageIn(1, 2)};
  packet.messages[1].text = "one\ntwo\xE3three\n";
  packet.conferences = {{1, "Main", {0, 1}}};
  std::string garbage;
  for (uint32_t i = 0; i < 300000; ++i) garbage += static_cast<char>((i * 2654435761u) >> 24);
  const std::string second = "[" + [&] {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(FirstBlockOf(packet, 1) - 1) * kQwkBlock);
    return std::string(hex);
  }() + "]\n";
  const std::string kSections = std::string(100000, 'x') + "\n[80]\n[80]\nUtf8 = true\n[7fffffffffffffff]\n[81]\n" +
                                garbage + "\n" + second + "Utf8 = true\n" + second + "Utf8 = false\n";
  std::vector<ArchiveMember> members = PacketMembers(packet);
  members.push_back(FileMember("headers.dat", kSections));
  WriteFileBytes(dir_.File("qwk/TEST.QWK"), BuildArchive(members));
  ProgramResult run = Run({"TEST.QWK", "1"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("", run.err);
  QwkPacket want = packet;
  want.messages[1].utf8 = true;  // the first section of its name says so
  EXPECT_EQ(ExpectedConferenceText(want, want.conferences[0]), Outputs()["TESTBBS.001"]);
}

}  // namespace
