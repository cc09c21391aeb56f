// qwkx PACKET CONFERENCE end to end: the real binary in a BBS directory of its own, without a
// terminal (plain mode). Every output is compared with what the test-side packet builder says the
// program must write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "extract/version.h"
#include "tests/support/packet_builder.h"
#include "tests/support/process_helpers.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Messages that show the output rules: full and short header fields, 0xE3 at the end of a block,
// control bytes in the text, block counts of 1 and not a number, several blocks, no text.
QwkPacket RichPacket() {
  QwkPacket packet;
  QwkMessage full;
  full.number = "1234567";
  full.date = "12-31-99";
  full.time = "23:59";
  full.to = "A VERY LONG ADDRESSEE NAME THAT IS CUT";
  full.from = std::string(25, 'F');
  full.subject = std::string("Subject with \xE3 inside it");
  full.refer = "12345678";
  full.text = QwkText({"First line", "", "Third line after an empty one"});
  QwkMessage block_end;
  block_end.number = "2";
  block_end.text = std::string(127, 'x') + kQwkLineEnd + std::string(127, 'y') + kQwkLineEnd + "z";
  QwkMessage control_bytes;
  control_bytes.number = "3";
  static const char kControlBytes[] = "nul\0 ff\f cr\r lf\n eof\x1a tab\t hi\xB0\xFF";
  control_bytes.text = std::string(kControlBytes, sizeof kControlBytes - 1) + kQwkLineEnd;
  QwkMessage count_one;
  count_one.number = "4";
  count_one.text = QwkText({"hidden by a block count of 1"});
  count_one.block_count = "1";
  QwkMessage count_bad;
  count_bad.number = "5";
  count_bad.text = QwkText({"hidden by a block count that is not a number"});
  count_bad.block_count = "x1";
  QwkMessage long_text;
  long_text.number = "6";
  long_text.text = SampleText(6, 5000);
  QwkMessage no_text;
  no_text.number = "7";
  no_text.subject = "";
  packet.messages = {full, block_end, control_bytes, count_one, count_bad, long_text, no_text};
  packet.conferences = {
      {1, "General", {0, 1, 2, 3, 4, 5, 2}},  // one message listed twice
      {2, "Second", {6}},
      {3, "Empty", {}},
      {4, "No index", {0}, false},
  };
  return packet;
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"qwk", "msgs", "q-work"}) fs::create_directory(dir_.File(sub));
    WriteFileBytes(dir_.File("marbex2.cfg"), HostConfigBytes("qwk/", "msgs"));
  }

  void WritePacket(const std::string& archive, const std::string& name = "TEST.QWK") {
    WriteFileBytes(dir_.File("qwk/" + name), archive);
  }
  void WritePacket(const QwkPacket& packet) { WritePacket(BuildPacket(packet)); }

  ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), QWKX_BINARY);
    return RunProgram(args, dir_.path);
  }

  std::string OutputPath(const std::string& name = "TESTBBS.001") const {
    return dir_.File("msgs/" + name);
  }
  std::string Output(const std::string& name = "TESTBBS.001") const {
    return ReadFileBytes(OutputPath(name));
  }

  // The names in a directory of the BBS directory, sorted, but the ledger's hidden files.
  std::vector<std::string> Names(const std::string& sub) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.File(sub)))
      if (!entry.path().filename().string().starts_with(".qwkx-ledger.sqlite"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The output directory as new: no ledger remembers what its files were given.
  void ForgetLedger() const {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(dir_.File(std::string("msgs/.qwkx-ledger.sqlite") + suffix));
  }

  TempDir dir_;
};

TEST_F(BatchTest, ExtractsTheConferenceExactly) {
  QwkPacket packet = RichPacket();
  WritePacket(packet);
  ProgramResult run = Run({"TEST.QWK", "1"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("Working!!!\nTESTBBS.001: 7 messages\nDone.\n", run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(ExpectedConferenceText(packet, packet.conferences[0]), Output());
  EXPECT_EQ(std::vector<std::string>{"TESTBBS.001"}, Names("msgs"));
  EXPECT_TRUE(Names("q-work").empty());  // emptied again at the end
}

TEST_F(BatchTest, ConferenceNumberForms) {
  QwkPacket packet = RichPacket();
  WritePacket(packet);
  const struct {
    const char* arg;
    const char* file;
  } kCases[] = {{"2", "TESTBBS.002"}, {"002", "TESTBBS.002"}, {"0002", "TESTBBS.002"},
                {" 2", "TESTBBS.002"}};
  // Every form names the one file: after the first, its message is there already.
  bool first = true;
  for (const auto& c : kCases) {
    ProgramResult run = Run({"TEST.QWK", c.arg});
    EXPECT_EQ(0, run.exit_code) << c.arg;
    EXPECT_EQ(std::string("Working!!!\n") + c.file + (first ? ": 1 messages" : ": 0 messages, 1 already there") +
                  "\nDone.\n",
              run.out)
        << c.arg;
    EXPECT_EQ(ExpectedConferenceText(packet, packet.conferences[1]), Output(c.file)) << c.arg;
    first = false;
  }
}

TEST_F(BatchTest, AppendsToAnExistingFile) {
  QwkPacket packet = RichPacket();
  WritePacket(packet);
  std::string text = ExpectedConferenceText(packet, packet.conferences[0]);
  std::string long_old(300, 'o');
  const struct {
    std::string old, kept;
    const char* note;
  } kCases[] = {
      {"OLD\r\n", "OLD\r\n", "plain"},
      {"OLD\r\n\x1a", "OLD\r\n", "one end-of-file mark at the end is cut"},
      {"OLD\x1a\x1a\x1a", "OLD", "all the marks that end the file"},
      {"OLD \x1a and more\r\n", "OLD \x1a and more\r\n", "a mark in the last 128 bytes stays"},
      {long_old + std::string(200, '\x1a'), long_old + std::string(72, '\x1a'),
       "marks are looked for in the last 128 bytes only"},
      {"\x1a", "", "a file of one mark"},
      {"", "", "an empty file"},
  };
  for (const auto& c : kCases) {
    ForgetLedger();
    WriteFileBytes(OutputPath(), c.old);
    ProgramResult run = Run({"TEST.QWK", "1"});
    EXPECT_EQ(0, run.exit_code) << c.note;
    EXPECT_EQ(c.kept + text, Output()) << c.note;
  }
  // The same command again gives no second copy (the record listed twice is written twice, as
  // the index says); --again does, and says so.
  ProgramResult again = Run({"TEST.QWK", "1"});
  EXPECT_EQ("Working!!!\nTESTBBS.001: 0 messages, 7 already there\nDone.\n", again.out);
  EXPECT_EQ(text, Output());
  again = Run({"--again", "TEST.QWK", "1"});
  EXPECT_EQ("Working!!!\nTESTBBS.001: 7 messages\nDone.\n", again.out);
  EXPECT_EQ(text + text, Output());
}

TEST_F(BatchTest, AppendingKeepsTheFilePermissions) {
  QwkPacket packet = RichPacket();
  WritePacket(packet);
  WriteFileBytes(OutputPath(), "OLD\r\n");
  ASSERT_EQ(0, chmod(OutputPath().c_str(), 0640));
  ASSERT_EQ(0, Run({"TEST.QWK", "1"}).exit_code);
  struct stat st;
  ASSERT_EQ(0, stat(OutputPath().c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);
}

TEST_F(BatchTest, ConferenceWithoutIndexAndEmptyIndex) {
  QwkPacket packet = RichPacket();
  WritePacket(packet);
  ProgramResult run = Run({"TEST.QWK", "4"});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("I'm sorry, there are no messages in this conference.\nDone.\n", run.out);
  EXPECT_TRUE(Names("msgs").empty());

  run = Run({"TEST.QWK", "3"});  // an empty index still creates the file
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("Working!!!\nTESTBBS.003: 0 messages\nDone.\n", run.out);
  EXPECT_EQ(std::vector<std::string>{"TESTBBS.003"}, Names("msgs"));
  EXPECT_EQ("", Output("TESTBBS.003"));
}

// A conference without an index, in a packet whose messages.dat is large enough to be read while
// it is decompressed: its messages are those whose headers carry its number, in file order, as
// from the work directory's copy, with the line for one that control.dat does not list. One of
// control.dat without any says so, and one that nothing lists and no header carries ends the run
// with exit 1; both leave the output directory as it was, in each appending format.
TEST_F(BatchTest, ConferencesWithoutIndexInALargePacket) {
  QwkPacket packet;
  std::vector<QwkMessage> of_one, of_five;
  for (int i = 0; i < 12; ++i) {
    QwkMessage message;
    message.number = std::to_string(i + 1);
    message.conference = i % 3 == 0 ? 2 : i == 7 || i == 11 ? 5 : 1;
    message.text = SampleText(static_cast<uint32_t>(i + 1), i == 4 ? 1024 * 1024 : 300 + 100 * static_cast<size_t>(i));
    packet.messages.push_back(message);
    if (message.conference == 1) of_one.push_back(message);
    if (message.conference == 5) of_five.push_back(message);
  }
  packet.conferences = {{1, "Walked", {}, false}, {2, "Indexed", {0, 3, 6, 9}}, {3, "Empty", {}, false}};
  WritePacket(packet);
  ProgramResult run = Run({"TEST.QWK", "1"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("Working!!!\nTESTBBS.001: 6 messages\nDone.\n", run.out);
  EXPECT_EQ(ExpectedMessagesText(of_one), Output("TESTBBS.001"));
  run = Run({"TEST.QWK", "1"});
  EXPECT_EQ("Working!!!\nTESTBBS.001: 0 messages, 6 already there\nDone.\n", run.out);
  run = Run({"TEST.QWK", "5"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("qwkx: conference 5 is not listed in control.dat\n", run.err);
  EXPECT_EQ("Working!!!\nTESTBBS.005: 2 messages\nDone.\n", run.out);
  EXPECT_EQ(ExpectedMessagesText(of_five), Output("TESTBBS.005"));

  const std::vector<std::string> files = {"TESTBBS.001", "TESTBBS.005"};
  for (const char* format : {"text", "mbox"}) {
    run = Run({"--format", format, "TEST.QWK", "3"});
    EXPECT_EQ(0, run.exit_code) << format << run.err;
    EXPECT_EQ("I'm sorry, there are no messages in this conference.\nDone.\n", run.out) << format;
    run = Run({"--format", format, "TEST.QWK", "6"});
    EXPECT_EQ(1, run.exit_code) << format;
    EXPECT_EQ("qwkx: conference 6 is not in TEST.QWK\n", run.err) << format;
    EXPECT_EQ(files, Names("msgs")) << format;
  }
  EXPECT_EQ(ExpectedMessagesText(of_one), Output("TESTBBS.001"));
}

TEST_F(BatchTest, UpperCaseMemberNamesAndPacketName) {
  QwkPacket packet = RichPacket();
  packet.upper_case_names = true;
  WritePacket(BuildPacket(packet), "Test.Qwk");
  ProgramResult run = Run({"TEST.QWK", "1"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(ExpectedConferenceText(packet, packet.conferences[0]), Output());
}

TEST_F(BatchTest, PacketOverFourMebibytes) {
  // A first message of 5 MiB puts every later one past block 32767 (a 16-bit block number).
  QwkPacket packet;
  QwkMessage filler;
  filler.number = "1";
  filler.text = SampleText(1, 5 * 1024 * 1024);
  packet.messages.push_back(filler);
  for (int i = 0; i < 20; ++i) {
    QwkMessage message;
    message.number = std::to_string(i + 2);
    message.text = SampleText(static_cast<uint32_t>(i + 2), 200 + 300 * static_cast<size_t>(i));
    packet.messages.push_back(message);
  }
  packet.conferences = {{1, "Big", {5, 20, 0, 1, 19}}};
  ASSERT_GT(FirstBlockOf(packet, 1), 40000);
  WritePacket(packet);
  ProgramResult run = Run({"TEST.QWK", "1"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  std::string want = ExpectedConferenceText(packet, packet.conferences[0]);
  std::string got = Output();
  EXPECT_EQ(want.size(), got.size());
  EXPECT_TRUE(want == got);  // not printed: megabytes
}

// Such a control.dat gives an empty BBS id: the packet's name gives it instead.
TEST_F(BatchTest, LineFeedOnlyControlFileGivesAnEmptyBbsId) {
  QwkPacket packet = RichPacket();
  packet.control_line_end = "\n";
  WritePacket(packet);
  ProgramResult run = Run({"TEST.QWK", "1"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("qwkx: BBS id \"TEST\" taken from the packet name (control.dat gives none)\n"
            "qwkx: conference 1 is not listed in control.dat\n",
            run.err);
  EXPECT_EQ(ExpectedConferenceText(packet, packet.conferences[0]), Output("TEST.001"));
}

// A failed pass: the exit code and report of the run-time error, and the output file exactly as
// before (also when there was none).
TEST_F(BatchTest, FailuresLeaveTheOutputAsItWas) {
  QwkPacket packet = RichPacket();
  std::vector<ArchiveMember> good = PacketMembers(packet);
  auto member = [](std::vector<ArchiveMember>* members, const std::string& name) -> std::string& {
    for (ArchiveMember& m : *members)
      if (m.name == name) return m.data;
    throw std::logic_error("no member " + name);
  };
  auto without = [](std::vector<ArchiveMember> members, const std::string& name) {
    std::erase_if(members, [&](const ArchiveMember& m) { return m.name == name; });
    return members;
  };
  std::vector<ArchiveMember> truncated = good;
  member(&truncated, "001.ndx").pop_back();
  std::vector<ArchiveMember> past_end = good;
  member(&past_end, "001.ndx") += IndexRecord(100000, 1);
  std::vector<ArchiveMember> long_count = good;
  {
    std::string& messages = member(&long_count, "messages.dat");
    size_t header = static_cast<size_t>(FirstBlockOf(packet, 6) - 1) * kQwkBlock;  // the last one
    messages.replace(header + 116, 6, "50    ");
  }
  // Conference 4 has no index; its one message, found in messages.dat, runs past the end.
  std::vector<ArchiveMember> walked_past_end = good;
  {
    std::string& messages = member(&walked_past_end, "messages.dat");
    size_t header = static_cast<size_t>(FirstBlockOf(packet, 6) - 1) * kQwkBlock;
    messages.replace(header + 116, 6, "50    ");
    messages[header + 123] = 4;
  }
  std::vector<ArchiveMember> bad_count = good;
  {
    std::string& control = member(&bad_count, "control.dat");
    control.replace(control.find("\r\n3\r\n1\r\n"), 5, "\r\nX3\r\n");
  }
  const struct {
    std::vector<ArchiveMember> members;
    const char* conference;
    int exit_code;
    std::string err;
  } kCases[] = {
      {truncated, "1", 100, "qwkx: run-time error 100: read past end of file: " + dir_.File("q-work/001.ndx")},
      {past_end, "1", 100, "qwkx: run-time error 100: read past end of file: " + dir_.File("q-work/messages.dat")},
      {long_count, "2", 100, "qwkx: run-time error 100: read past end of file: " + dir_.File("q-work/messages.dat")},
      {walked_past_end, "4", 100, "qwkx: run-time error 100: read past end of file: " + dir_.File("q-work/messages.dat")},
      {without(good, "messages.dat"), "1", 2, "qwkx: run-time error 2: file not found: " + dir_.File("q-work/messages.dat")},
      // Without control.dat the packet is read without it; with messages.dat gone too it cannot be.
      {without(without(good, "control.dat"), "messages.dat"), "1", 2,
       "qwkx: run-time error 2: file not found: " + dir_.File("q-work/control.dat")},
      {bad_count, "1", 106, "qwkx: run-time error 106: invalid numeric format: " + dir_.File("q-work/control.dat")},
  };
  for (const auto& c : kCases) {
    for (bool existed : {false, true}) {
      const std::string name = std::string("TESTBBS.00") + c.conference;
      for (const std::string& old : Names("msgs")) fs::remove(OutputPath(old));
      if (existed) WriteFileBytes(OutputPath(name), "OLD TEXT\r\n\x1a");
      WritePacket(BuildArchive(c.members));
      ProgramResult run = Run({"TEST.QWK", c.conference});
      EXPECT_EQ(c.exit_code, run.exit_code) << c.err;
      EXPECT_EQ(c.err + "\n", run.err);
      EXPECT_EQ(existed ? std::vector<std::string>{name} : std::vector<std::string>{}, Names("msgs"))
          << c.err;
      if (existed) {
        EXPECT_EQ("OLD TEXT\r\n\x1a", Output(name)) << c.err;
      }
    }
  }
}

TEST_F(BatchTest, WriteFailureLeavesTheOutputAsItWas) {
  QwkPacket packet = RichPacket();
  WritePacket(packet);
  std::string old(40000, 'o');
  WriteFileBytes(OutputPath(), old);
  ProgramResult run;
  {
    FileSizeLimit limit(42000);  // the packet's members fit, the old file with the new text not
    run = Run({"TEST.QWK", "1"});
  }
  EXPECT_EQ(101, run.exit_code) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("qwkx: run-time error 101: disk write error")) << run.err;
  EXPECT_EQ(old, Output());
  EXPECT_EQ(std::vector<std::string>{"TESTBBS.001"}, Names("msgs"));
}

TEST_F(BatchTest, MissingOutputDirectoryIsPathNotFound) {
  WriteFileBytes(dir_.File("marbex2.cfg"), HostConfigBytes("qwk/", "no/such/dir"));
  WritePacket(RichPacket());
  ProgramResult run = Run({"TEST.QWK", "1"});
  EXPECT_EQ(3, run.exit_code) << run.err;
}

TEST_F(BatchTest, UnsafeBbsIdIsRefusedAndNothingWritten) {
  for (const std::string& id : std::vector<std::string>{"../../escape", "a/b", "..", ".", "tab\tid",
                                                         std::string("nul\0id", 6)}) {
    QwkPacket packet = RichPacket();
    packet.bbs_id = id;
    WritePacket(packet);
    ProgramResult run = Run({"TEST.QWK", "1"});
    EXPECT_EQ(1, run.exit_code) << id;
    EXPECT_NE(std::string::npos, run.err.find("qwkx: the BBS id")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("nothing was written")) << run.err;
    EXPECT_TRUE(Names("msgs").empty()) << id;
    EXPECT_EQ((std::vector<std::string>{"marbex2.cfg", "msgs", "q-work", "qwk"}), Names("."));
  }
}

TEST_F(BatchTest, UnsafeConferenceNumberIsRefused) {
  WritePacket(RichPacket());
  for (const char* conference : {"a/b", "1\t"}) {
    ProgramResult run = Run({"TEST.QWK", conference});
    EXPECT_EQ(1, run.exit_code) << conference;
    EXPECT_NE(std::string::npos, run.err.find("qwkx: the conference number")) << run.err;
    EXPECT_TRUE(Names("msgs").empty());
  }
}

// A missing marbex2.cfg or work directory keeps its line on stdout, names the path and the fix on
// stderr and ends with 1, so that scripts see the failure.
TEST_F(BatchTest, MissingConfigOrWorkDirectoryEndsWithOne) {
  WritePacket(RichPacket());
  fs::rename(dir_.File("marbex2.cfg"), dir_.File("MARBEX2.CFG"));  // found whatever its case
  EXPECT_EQ(0, Run({"TEST.QWK", "1"}).exit_code);

  fs::remove(dir_.File("MARBEX2.CFG"));
  ProgramResult run = Run({"TEST.QWK", "1"});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_EQ("I'm sorry I can't find MARBEX2.CFG\n", run.out);
  EXPECT_EQ(0u, run.err.find("qwkx: there is no " + dir_.File("marbex2.cfg") + ";")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("qwkx-make-host-config")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("--packet-dir and --output-dir")) << run.err;
  EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;

  WriteFileBytes(dir_.File("marbex2.cfg"), HostConfigBytes("qwk/", "msgs"));
  fs::remove_all(dir_.File("q-work"));
  run = Run({"TEST.QWK", "1"});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_EQ("I'm sorry, I can't find the correct path.\n", run.out);
  EXPECT_EQ("qwkx: the work directory \"" + dir_.File("q-work") + "\" does not exist; create it (mkdir \"" +
                dir_.File("q-work") + "\") or name another with --work-dir\n",
            run.err);

  WriteFileBytes(dir_.File("q-work"), "a file in its place");
  run = Run({"TEST.QWK", "1"});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_EQ("I'm sorry, I can't find the correct path.\n", run.out);
  EXPECT_EQ("qwkx: the work directory \"" + dir_.File("q-work") +
                "\" is not a directory; put a directory in its place or name another with --work-dir\n",
            run.err);
}

TEST_F(BatchTest, DialogsWithoutATerminalEndWithExitCodeOne) {
  WritePacket(RichPacket());
  const struct {
    std::vector<std::string> args;
    const char* err;
  } kCases[] = {
      {{"NOSUCH.QWK", "1"}, "Directory Menu"},
      {{}, "Directory Menu"},
      {{"TEST.QWK"}, "pick list"},
  };
  for (const auto& c : kCases) {
    ProgramResult run = Run(c.args);
    EXPECT_EQ(1, run.exit_code) << c.err;
    EXPECT_NE(std::string::npos, run.err.find(c.err)) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("needs a terminal")) << run.err;
    EXPECT_TRUE(Names("msgs").empty());
  }
}

TEST_F(BatchTest, WorkDirectoryIsEmptiedBeforeAndAfter) {
  QwkPacket packet = RichPacket();
  WritePacket(packet);
  // An index of an earlier packet must not be taken for this one's.
  WriteFileBytes(dir_.File("q-work/004.ndx"), IndexRecord(2, 4));
  // What a packet can leave goes, in any case; whatever else is there stays.
  for (const char* name : {"OLD.DAT", "Other.Ndx", "notes.txt", "keep.qwk", "x.dat.bak", "dat", ".hidden"})
    WriteFileBytes(dir_.File("q-work/") + name, "x");
  fs::create_directory(dir_.File("q-work/sub.dat"));
  ProgramResult run = Run({"TEST.QWK", "4"});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("I'm sorry, there are no messages in this conference.\nDone.\n", run.out);
  EXPECT_EQ((std::vector<std::string>{".hidden", "dat", "keep.qwk", "notes.txt", "sub.dat", "x.dat.bak"}),
            Names("q-work"));
}

// What puts a pass back is on the disk before the pass's first byte; the text, and the ledger's
// row that says the pass is done (with the text's hash), are both on the disk before "Done.",
// and the commit that then removes the row needs no sync; so with "all", whose passes take the
// rows planned for them in one synced commit before the first. A new ledger's log has its name
// synced too, an existing one's needs no such sync. Seen in the system calls of the real runs,
// whose log syncs are made slow (50 ms) so that a step that does not wait for one shows.
TEST_F(BatchTest, DurableStepsComeInOrder) {
  const std::string kStrace = "/usr/bin/strace";  // as scripts/install-deps installs it
  const std::string trace = dir_.File("trace");
  if (RunProgram({kStrace, "-o", trace, "/bin/true"}, dir_.path).exit_code != 0)
    GTEST_SKIP() << "strace cannot trace here";
  QwkPacket packet = RichPacket();
  WritePacket(packet);
  const std::string msgs = fs::canonical(dir_.File("msgs")).string();
  const std::string log = msgs + "/.qwkx-ledger.sqlite-wal>";
  const std::string output = msgs + "/TESTBBS.001>";
  const struct {
    const char* what;
    bool new_ledger;
    const char* conference;
  } cases[] = {{"new ledger", true, "1"}, {"existing ledger", false, "1"}, {"all", false, "all"}};
  for (const auto& run_case : cases) {
    SCOPED_TRACE(run_case.what);
    const bool new_ledger = run_case.new_ledger;
    // (LeakSanitizer cannot run under ptrace: an ASan build's qwkx goes without it here.)
    ProgramResult run = RunProgram({kStrace, "-f", "-y", "-qq", "-o", trace, "-e",
                                    "trace=write,pwrite64,ftruncate,fsync,fdatasync", "-e",
                                    "inject=fdatasync:delay_exit=50000", "-E", "ASAN_OPTIONS=detect_leaks=0",
                                    QWKX_BINARY, "--again", "TEST.QWK", run_case.conference},
                                   dir_.path);
    ASSERT_EQ(0, run.exit_code) << run.err;
    // Each call with the lines where it began and where it ended: a call that another thread's
    // line cut in two is "... <unfinished ...>" and then "<... NAME resumed> ...".
    struct Call {
      std::string text;
      size_t began = 0, ended = 0;
    };
    std::vector<Call> calls;
    std::map<std::string, Call> unfinished;  // by thread
    std::istringstream lines(ReadFileBytes(trace));
    size_t index = 0;
    for (std::string line; std::getline(lines, line); ++index) {
      const size_t at = line.find_first_not_of("0123456789 ");
      const std::string thread = line.substr(0, at), text = line.substr(at);
      if (text.ends_with("<unfinished ...>")) {
        unfinished[thread] = {text, index, index};
      } else if (text.starts_with("<... ") && unfinished.contains(thread)) {
        Call call = unfinished[thread];
        unfinished.erase(thread);
        call.ended = index;
        calls.push_back(call);
      } else {
        calls.push_back({text, index, index});
      }
    }
    const Call kNone{"", SIZE_MAX, SIZE_MAX};
    // The first `call` on `file` that begins after line `from`.
    auto first = [&](const std::string& call, const std::string& file, size_t from = 0) {
      const Call* found = &kNone;
      for (const Call& c : calls)
        if (c.began >= from && c.began < found->began && c.text.starts_with(call + "(") &&
            c.text.find(file) != std::string::npos)
          found = &c;
      return *found;
    };
    auto last_began = [&](const std::string& call, const std::string& file) {
      size_t found = 0;
      for (const Call& c : calls)
        if (c.text.starts_with(call + "(") && c.text.find(file) != std::string::npos) found = std::max(found, c.began);
      return found;
    };
    const size_t first_write = std::min(first("write", output).began, first("pwrite64", output).began);
    ASSERT_NE(SIZE_MAX, first_write);
    const size_t last_write = last_began("write", output);
    const Call text_synced = first("fsync", output, last_write);
    const Call done_written = first("pwrite64", log, last_write);
    const Call done_synced = first("fdatasync", log, done_written.ended);
    const Call done_said = first("write", "Done.");
    EXPECT_LT(first("fdatasync", log).ended, first_write);
    EXPECT_NE(SIZE_MAX, text_synced.began);
    EXPECT_LT(text_synced.ended, done_said.began);
    EXPECT_LT(done_synced.ended, done_said.began);
    EXPECT_NE(SIZE_MAX, done_said.began);
    EXPECT_EQ(SIZE_MAX, first("fdatasync", log, last_began("pwrite64", log)).began);
    const bool name_synced = first("fsync", msgs + ">").ended < first_write;
    EXPECT_EQ(new_ledger, name_synced);
  }
}

TEST_F(BatchTest, ReadOnlyFileInTheWorkDirectoryIsAccessDenied) {
  WritePacket(RichPacket());
  WriteFileBytes(dir_.File("q-work/locked.dat"), "x");
  ASSERT_EQ(0, chmod(dir_.File("q-work/locked.dat").c_str(), 0444));
  for (const char* dir : {"", "/q-work"}) ASSERT_EQ(0, chmod((dir_.path + dir).c_str(), 0777));
  EXPECT_TRUE(RunAsOrdinaryUser([&] {
    ProgramResult run = Run({"TEST.QWK", "1"});
    EXPECT_EQ(5, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("run-time error 5")) << run.err;
  }));
}

TEST_F(BatchTest, UnreadablePacketThatGaveNoControlFileIsOneLine) {
  WritePacket("this is not an archive");
  ProgramResult run = Run({"TEST.QWK", "1"});
  EXPECT_EQ(2, run.exit_code);  // control.dat is missing
  EXPECT_EQ("qwkx: cannot unpack qwk/TEST.QWK: Unrecognized archive format\n", run.err);
  EXPECT_TRUE(Names("msgs").empty());
}

// Many copies of a 1 MiB message: long enough to be stopped in the middle.
QwkPacket SlowPacket() {
  QwkPacket packet;
  QwkMessage big;
  big.text = SampleText(3, 1024 * 1024);
  packet.messages = {big};
  packet.conferences = {{1, "Slow", std::vector<int>(300, 0)}, {2, "Quick", {0}}};
  return packet;
}

// Starts qwkx, waits until its pass has appended to the output file `output` (of `old_size`
// bytes), then sends `signal`.
ProgramResult StopInTheMiddle(const std::string& bbs_dir, const std::string& output, uintmax_t old_size,
                              int signal) {
  RunningProgram program({QWKX_BINARY, "TEST.QWK", "1"}, bbs_dir);
  EXPECT_TRUE(WaitForFileLargerThan(output, old_size)) << "never written: " << output;
  program.Signal(signal);
  return program.Wait();
}

TEST_F(BatchTest, CtrlCAndSigtermLeaveTheOutputAsItWas) {
  QwkPacket packet = SlowPacket();
  WritePacket(packet);
  WriteFileBytes(OutputPath(), "OLD\r\n");
  ProgramResult run = StopInTheMiddle(dir_.path, OutputPath(), 5, SIGINT);
  EXPECT_EQ(255, run.exit_code) << run.err;
  EXPECT_EQ("Working!!!\n^C\n", run.out);
  EXPECT_EQ("OLD\r\n", Output());
  EXPECT_EQ(std::vector<std::string>{"TESTBBS.001"}, Names("msgs"));

  run = StopInTheMiddle(dir_.path, OutputPath(), 5, SIGTERM);
  EXPECT_EQ(128 + SIGTERM, run.exit_code) << run.err;
  EXPECT_EQ("OLD\r\n", Output());

  // Put back at once: the next run has nothing to recover.
  run = Run({"TEST.QWK", "2"});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("", run.err);
  EXPECT_EQ((std::vector<std::string>{"TESTBBS.001", "TESTBBS.002"}), Names("msgs"));
  EXPECT_EQ("OLD\r\n", Output());
}

// The real packet among the fixtures, against its facts file.
TEST_F(BatchTest, RealDoorPacket) {
  std::string archive = ReadFileBytes(QWKX_SOURCE_DIR "/tests/fixtures/door-news.qwk");
  ASSERT_FALSE(archive.empty());
  WritePacket(archive, "door-news.qwk");
  std::map<std::string, std::string> files = ArchiveFiles(archive);
  const struct {
    const char* conference;
    const char* index;
    size_t messages;
  } kConferences[] = {{"0", "000.ndx", 3}, {"1", "001.ndx", 4}, {"3", "003.ndx", 2}};
  std::vector<std::string> texts[3];
  for (size_t i = 0; i < 3; ++i) {
    const auto& c = kConferences[i];
    ProgramResult run = Run({"door-news.qwk", c.conference});
    ASSERT_EQ(0, run.exit_code) << run.err;
    std::vector<QwkMessage> messages = IndexedMessages(files.at("messages.dat"), files.at(c.index));
    EXPECT_EQ(c.messages, messages.size());
    std::string want;
    for (const QwkMessage& m : messages) {
      want += ExpectedMessageText(m);
      texts[i].push_back(m.text);
    }
    EXPECT_EQ(want, Output(std::string("EXAMPLE.00") + c.conference)) << c.conference;
  }
  // One article is crossposted to conferences 0 and 1: the same text under two headers.
  size_t shared = 0;
  for (const std::string& text : texts[0])
    shared += static_cast<size_t>(std::count(texts[1].begin(), texts[1].end(), text));
  EXPECT_EQ(1u, shared);
  // The mail conference has personal.ndx, not 004.ndx: its 13 messages are found in messages.dat.
  ProgramResult run = Run({"door-news.qwk", "4"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("Working!!!\nEXAMPLE.004: 13 messages\nDone.\n", run.out);
  EXPECT_EQ("", run.err);
  std::vector<QwkMessage> mail = MessagesOfConference(files.at("messages.dat"), 4);
  EXPECT_EQ(13u, mail.size());
  EXPECT_EQ(ExpectedMessagesText(mail), Output("EXAMPLE.004"));
  EXPECT_EQ((std::vector<std::string>{"EXAMPLE.000", "EXAMPLE.001", "EXAMPLE.003", "EXAMPLE.004"}), Names("msgs"));
}

TEST_F(BatchTest, RealDoorPacketAllConferencesAndListing) {
  std::string archive = ReadFileBytes(QWKX_SOURCE_DIR "/tests/fixtures/door-news.qwk");
  WritePacket(archive, "door-news.qwk");
  std::map<std::string, std::string> files = ArchiveFiles(archive);
  const std::string& messages = files.at("messages.dat");
  WriteFileBytes(OutputPath("EXAMPLE.001"), "OLD\r\n\x1a");  // appended to as every pass does
  ProgramResult run = Run({"door-news.qwk", "All"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("Working!!!\nEXAMPLE.000: 3 messages\nWorking!!!\nEXAMPLE.001: 4 messages\n"
            "Working!!!\nEXAMPLE.003: 2 messages\nWorking!!!\nEXAMPLE.004: 13 messages\nDone.\n",
            run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(ExpectedMessagesText(IndexedMessages(messages, files.at("000.ndx"))), Output("EXAMPLE.000"));
  EXPECT_EQ("OLD\r\n" + ExpectedMessagesText(IndexedMessages(messages, files.at("001.ndx"))),
            Output("EXAMPLE.001"));
  EXPECT_EQ(ExpectedMessagesText(IndexedMessages(messages, files.at("003.ndx"))), Output("EXAMPLE.003"));
  EXPECT_EQ(ExpectedMessagesText(MessagesOfConference(messages, 4)), Output("EXAMPLE.004"));
  EXPECT_TRUE(Names("q-work").empty());

  for (const std::string& old : Names("msgs")) fs::remove(OutputPath(old));
  run = Run({"--list", "door-news.qwk"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("BBS id: EXAMPLE\n"
            "Maker: not named (no DOOR.ID)\n"
            "Files: control.dat yes, index files 3, HEADERS.DAT no\n"
            "000  comp.os.linux.m   3  index\n"  // names whole, not as the pick list cuts them
            "001  alt.bbs.offline   4  index\n"
            "003  local.announce    2  index\n"
            "004  Email            13  messages.dat\n",
            run.out);
  EXPECT_EQ("", run.err);
  EXPECT_TRUE(Names("msgs").empty());
  EXPECT_TRUE(Names("q-work").empty());
}

// Conferences that real doors write: no index files at all, numbers above 999, mail listed only in
// personal.ndx, and an index that decides although messages.dat holds more of its conference.
QwkPacket DoorPacket() {
  QwkPacket packet;
  packet.bbs_id = "DOOR";
  const uint16_t kConferenceOfMessage[] = {1234, 7, 65535, 1234, 7, 2, 1234, 7};
  for (uint16_t conference : kConferenceOfMessage) {
    QwkMessage m;
    m.number = std::to_string(packet.messages.size() + 1);
    m.subject = "Message " + m.number;
    m.text = SampleText(static_cast<uint32_t>(packet.messages.size()), 300);
    m.conference = conference;
    packet.messages.push_back(m);
  }
  packet.messages[4].block_count = "0";  // a count below 1 moves on by one block
  packet.conferences = {{7, "Seven", {}, false},      {1234, "Four digits", {}, false},
                        {65535, "Last", {}, false},   {2, "Indexed", {4}},
                        {3, "Nothing", {}, false}};
  packet.personal = {1, 4, 7};
  return packet;
}

TEST_F(BatchTest, ConferencesWithoutAnIndexAndNumbersAbove999) {
  QwkPacket packet = DoorPacket();
  WritePacket(packet);
  const std::string messages = MessagesDat(packet);
  const struct {
    const char* conference;
    const char* file;
    std::string want;
    const char* line;
  } kCases[] = {
      {"7", "DOOR.007", ExpectedMessagesText(MessagesOfConference(messages, 7)), "DOOR.007: 3 messages"},
      {"1234", "DOOR.1234", ExpectedMessagesText(MessagesOfConference(messages, 1234)), "DOOR.1234: 3 messages"},
      {"65535", "DOOR.65535", ExpectedMessagesText(MessagesOfConference(messages, 65535)), "DOOR.65535: 1 messages"},
      {"002", "DOOR.002", ExpectedConferenceText(packet, packet.conferences[3]), "DOOR.002: 1 messages"},  // the index decides
  };
  for (const auto& c : kCases) {
    ProgramResult run = Run({"TEST.QWK", c.conference});
    EXPECT_EQ(0, run.exit_code) << c.conference << run.err;
    EXPECT_EQ(std::string("Working!!!\n") + c.line + "\nDone.\n", run.out) << c.conference;
    EXPECT_EQ(c.want, Output(c.file)) << c.conference;
  }
  EXPECT_EQ(3u, MessagesOfConference(messages, 1234).size());
  EXPECT_EQ(3u, MessagesOfConference(messages, 7).size()) << "message 5, of block count 0, among them";

  // Listed without messages: no mail today. Not in the packet at all: a mistake, said so.
  ProgramResult listed = Run({"TEST.QWK", "3"});
  EXPECT_EQ(0, listed.exit_code);
  EXPECT_EQ("I'm sorry, there are no messages in this conference.\nDone.\n", listed.out);
  EXPECT_EQ("", listed.err);
  ProgramResult absent = Run({"TEST.QWK", "099"});
  EXPECT_EQ(1, absent.exit_code);
  EXPECT_EQ("", absent.out);
  EXPECT_EQ("qwkx: conference 99 is not in TEST.QWK\n", absent.err);
  EXPECT_EQ((std::vector<std::string>{"DOOR.002", "DOOR.007", "DOOR.1234", "DOOR.65535"}), Names("msgs"));

  ProgramResult run = Run({"--list", "TEST.QWK"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("BBS id: DOOR\n"
            "Maker: not named (no DOOR.ID)\n"
            "Files: control.dat yes, index files 1, HEADERS.DAT no\n"
            "007    Seven         3  messages.dat\n"
            "1234   Four digits   3  messages.dat\n"
            "65535  Last          1  messages.dat\n"
            "002    Indexed       1  index\n"
            "003    Nothing       0  none\n",
            run.out);
}

TEST_F(BatchTest, ConferenceArgumentThatIsNoNumberEndsTheRunBeforeUnpacking) {
  WritePacket(RichPacket());
  WriteFileBytes(dir_.File("q-work/stale.dat"), "from an earlier packet");
  for (const char* conference : {"abc", "70000", "", "7x", "a/b", "1\t", "+1"}) {
    ProgramResult run = Run({"TEST.QWK", conference});
    EXPECT_EQ(1, run.exit_code) << conference;
    EXPECT_EQ("", run.out) << conference;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("qwkx: the conference number")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("from 0 to 65535")) << run.err;
    EXPECT_TRUE(Names("msgs").empty());
    EXPECT_EQ(std::vector<std::string>{"stale.dat"}, Names("q-work")) << "nothing was done";
  }
}

// "all" goes on past a conference whose index is damaged: that pass alone is taken back, one
// stderr line names it, the others are done, and the run ends with 100. The same command again
// changes nothing, and says so.
TEST_F(BatchTest, AllGoesOnPastADamagedConferenceAndARerunChangesNothing) {
  QwkPacket packet = RichPacket();
  std::vector<ArchiveMember> members = PacketMembers(packet);
  for (ArchiveMember& m : members)
    if (m.name == "002.ndx") m.data.pop_back();
  WritePacket(BuildArchive(members));
  const std::string damaged = "qwkx: conference 2 not extracted, nothing written: run-time error 100: "
                              "read past end of file: " + dir_.File("q-work/002.ndx") + "\n";
  ProgramResult run = Run({"TEST.QWK", "all"});
  EXPECT_EQ(100, run.exit_code);
  EXPECT_EQ("Working!!!\nTESTBBS.001: 7 messages\nWorking!!!\nWorking!!!\nTESTBBS.003: 0 messages\n", run.out);
  EXPECT_EQ(damaged, run.err);
  EXPECT_EQ(ExpectedConferenceText(packet, packet.conferences[0]), Output("TESTBBS.001"));
  EXPECT_EQ((std::vector<std::string>{"TESTBBS.001", "TESTBBS.003"}), Names("msgs"));

  run = Run({"TEST.QWK", "all"});
  EXPECT_EQ(100, run.exit_code);
  EXPECT_EQ("Working!!!\nTESTBBS.001: 0 messages, 7 already there\nWorking!!!\nWorking!!!\n"
            "TESTBBS.003: 0 messages\n",
            run.out);
  EXPECT_EQ(damaged, run.err);
  EXPECT_EQ(ExpectedConferenceText(packet, packet.conferences[0]), Output("TESTBBS.001"));
  EXPECT_TRUE(Names("q-work").empty());
}

// A write failure is the output's: it still ends "all" at once.
TEST_F(BatchTest, AllEndsAtAWriteFailure) {
  QwkPacket packet = RichPacket();
  WritePacket(packet);
  Run({"TEST.QWK", "3"});  // the ledger, made before the limit
  std::string old(40000, 'o');
  WriteFileBytes(OutputPath(), old);
  ProgramResult run;
  {
    FileSizeLimit limit(42000);
    run = Run({"TEST.QWK", "all"});
  }
  EXPECT_EQ(101, run.exit_code) << run.err;
  EXPECT_EQ("Working!!!\n", run.out);
  EXPECT_EQ(old, Output());
  EXPECT_EQ((std::vector<std::string>{"TESTBBS.001", "TESTBBS.003"}), Names("msgs"));
}

// Each message once in its file, whatever packets bring it: the same command twice, a packet
// that repeats some messages of an earlier one, and a damaged packet followed by the intact one.
TEST_F(BatchTest, EachMessageOnceAcrossRunsAndPackets) {
  QwkPacket first = RichPacket();
  QwkPacket overlapping = first;
  overlapping.conferences[0].messages = {4, 6, 6};  // one of the first's, a new one listed twice
  WritePacket(first);
  ASSERT_EQ(0, Run({"TEST.QWK", "1"}).exit_code);
  ProgramResult run = Run({"TEST.QWK", "1"});
  EXPECT_EQ("Working!!!\nTESTBBS.001: 0 messages, 7 already there\nDone.\n", run.out);
  WritePacket(BuildPacket(overlapping), "TEST2.QWK");
  run = Run({"TEST2.QWK", "1"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("Working!!!\nTESTBBS.001: 2 messages, 1 already there\nDone.\n", run.out);
  QwkPacket only_new = first;
  only_new.conferences[0].messages = {6, 6};
  EXPECT_EQ(ExpectedConferenceText(first, first.conferences[0]) +
                ExpectedConferenceText(only_new, only_new.conferences[0]),
            Output());

  // A packet cut off after its messages gives what it could (exit 1) ...
  QwkPacket big = first;
  big.conferences = {{5, "Big", {0, 1, 2, 5}}};
  std::vector<ArchiveMember> members = PacketMembers(big);
  ArchiveMember notes;
  notes.name = "zz-notes.dat";
  notes.data = SampleText(9, 300'000);
  members.push_back(notes);
  const std::string archive = BuildArchive(members);
  WritePacket(TruncatedArchive(archive, archive.size() - 1000));
  run = Run({"TEST.QWK", "5"});
  EXPECT_EQ(1, run.exit_code) << run.err;
  const std::string text = ExpectedConferenceText(big, big.conferences[0]);
  ASSERT_EQ(text, Output("TESTBBS.005")) << run.err;
  // ... and the intact packet then adds nothing: each message once.
  WritePacket(archive);
  run = Run({"TEST.QWK", "5"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("Working!!!\nTESTBBS.005: 0 messages, 4 already there\nDone.\n", run.out);
  EXPECT_EQ(text, Output("TESTBBS.005"));
}

// A control.dat that lists a conference twice: "all" appends it once, with its first listing.
TEST_F(BatchTest, AllPassesEachConferenceOnce) {
  QwkPacket packet = RichPacket();
  packet.conferences.push_back(packet.conferences[0]);
  packet.conferences.back().name = "Again";
  WritePacket(packet);
  ProgramResult run = Run({"TEST.QWK", "all"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("Working!!!\nTESTBBS.001: 7 messages\nWorking!!!\nTESTBBS.002: 1 messages\n"
            "Working!!!\nTESTBBS.003: 0 messages\nDone.\n",
            run.out);
  EXPECT_TRUE(ExpectedConferenceText(packet, packet.conferences[0]) == Output("TESTBBS.001"))
      << "not appended exactly once";
}

TEST_F(BatchTest, ListingNeedsAPacketAndNoConference) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--list"}, {"--list", "-c", "1", "A.QWK"}}) {
    ProgramResult run = Run(args);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.err.find("--list")) << run.err;
  }
}

TEST_F(BatchTest, HelpAndVersion) {
  ProgramResult run = Run({"--help"});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_NE(std::string::npos, run.out.find("usage: qwkx"));
  EXPECT_NE(std::string::npos, run.out.find("106"));
  run = Run({"--version"});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ(std::string("qwkx ") + kQwkxVersion + "\n", run.out);
  run = Run({"--bogus"});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_TRUE(Names("msgs").empty());
}

}  // namespace
