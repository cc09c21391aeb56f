// Runs over several packets (-c), operands beyond PACKET CONFERENCE, --list outside a BBS
// directory and --wait, end to end: the real binary without a terminal.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "tests/support/archive_builder.h"
#include "tests/support/packet_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Sets the text alone; the header's conference keeps the builder's default, which the tests below
// count on.
QwkMessage Message(const std::string& text) {
  QwkMessage message;
  message.text = QwkText({text});
  return message;
}

// BBS `id` with conferences 1 (two messages) and 2 (one).
QwkPacket TwoConferences(const std::string& id) {
  // Message 2 belongs to conference 2 through the index alone. Its header still says conference 1
  // like the others, which is why the packet LLL below yields three messages for conference 1.
  QwkPacket packet;
  packet.bbs_id = id;
  packet.messages = {Message(id + " one"), Message(id + " two"), Message(id + " three")};
  packet.conferences = {{1, "General", {0, 1}}, {2, "Second", {2}}};
  return packet;
}

// No marbex2.cfg is written here, so the extracting tests pass both -p and -o.
class SpoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"in", "msgs", "q-work"}) fs::create_directory(dir_.File(sub));
  }

  // An empty cwd selects the fixture's own directory; ListAnywhere passes another one.
  ProgramResult Run(std::vector<std::string> args, const std::string& cwd = "") {
    args.insert(args.begin(), QWKX_BINARY);
    return RunProgram(args, cwd.empty() ? dir_.path : cwd);
  }
  std::string Output(const std::string& name) const { return ReadFileBytes(dir_.File("msgs/" + name)); }
  // Takes a full path, unlike Output, and lists the direct entries of any kind, so a leftover
  // subdirectory shows too. The prefix test leaves out the ledger kept beside the output, along
  // with files SQLite may put next to it under a longer name.
  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      if (!entry.path().filename().string().starts_with(".qwkx-ledger.sqlite")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
};

// A spool with a broken packet in the middle: each packet a run of its own, the broken ones said
// on stderr, the rest extracted; the first failure's exit code at the end.
TEST_F(SpoolTest, EveryOperandIsAPacketWithConference) {
  QwkPacket a = TwoConferences("AAA");
  QwkPacket c = TwoConferences("CCC");
  QwkPacket d = TwoConferences("DDD");
  WriteFileBytes(dir_.File("in/A.QWK"), BuildPacket(a));
  WriteFileBytes(dir_.File("in/B.QWK"), "this is not an archive");
  WriteFileBytes(dir_.File("in/C.QWK"), BuildPacket(c));
  // Working on the member list allows one file inside the packet to be spoilt while the archive
  // itself stays valid.
  std::vector<ArchiveMember> members = PacketMembers(d);
  // Dropping the last byte leaves the final index record of conference 2 incomplete; 001.ndx is
  // untouched, so conference 1 can still be extracted.
  for (ArchiveMember& m : members)
    if (m.name == "002.ndx") m.data.pop_back();  // read past its end
  WriteFileBytes(dir_.File("in/D.QWK"), BuildArchive(members));

  // C.QWK has no directory part and is found through -p; the others are paths from the working
  // directory. Messages name each packet as it was typed.
  ProgramResult run = Run({"-c", "all", "-p", "in", "-o", "msgs", "in/A.QWK", "in/B.QWK", "C.QWK",
                           "in/D.QWK", "in/none.QWK"});
  // D and the missing packet fail later and do not replace this code.
  EXPECT_EQ(2, run.exit_code) << "the first failure's, B's missing control.dat";
  // D's second "Working!!!" has no count after it because that conference fails once started. B
  // and none.QWK leave no trace on stdout, and "Done." comes once for the whole spool.
  EXPECT_EQ("Working!!!\nin/A.QWK: AAA.001: 2 messages\nWorking!!!\nin/A.QWK: AAA.002: 1 messages\n"
            "Working!!!\nC.QWK: CCC.001: 2 messages\nWorking!!!\nC.QWK: CCC.002: 1 messages\n"
            "Working!!!\nin/D.QWK: DDD.001: 2 messages\nWorking!!!\nDone.\n",
            run.out);
  EXPECT_EQ("qwkx: cannot unpack in/B.QWK: Unrecognized archive format\n"
            "qwkx: in/D.QWK: conference 2 not extracted, nothing written: run-time error 100: read past end of file: " +
                dir_.File("q-work/002.ndx") + "\n"
            "qwkx: there is no packet \"in/none.QWK\"\n",
            run.err);
  for (const QwkPacket* packet : {&a, &c}) {
    for (int i : {0, 1}) {
      const QwkConference& conference = packet->conferences[i];
      // ".00" plus the number gives the three-digit extension for one-digit conferences: 1 becomes
      // "AAA.001".
      EXPECT_EQ(ExpectedConferenceText(*packet, conference),
                Output(packet->bbs_id + ".00" + std::to_string(conference.number)));
    }
  }
  EXPECT_EQ(ExpectedConferenceText(d, d.conferences[0]), Output("DDD.001"));
  // The exact list also proves that the failed conference left no DDD.002. The extra parentheses
  // keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"AAA.001", "AAA.002", "CCC.001", "CCC.002", "DDD.001"}),
            Names(dir_.File("msgs")));
  EXPECT_TRUE(Names(dir_.File("q-work")).empty());
}

TEST_F(SpoolTest, OneConferenceOfEachPacket) {
  QwkPacket a = TwoConferences("AAA");
  QwkPacket c = TwoConferences("CCC");
  c.conferences = {{2, "Second", {0, 1, 2}}};  // no conference 1 at all
  // The headers have to change as well as the conference list; otherwise the messages would still
  // count as conference 1, as they do for L.
  for (QwkMessage& message : c.messages) message.conference = 2;
  QwkPacket l = TwoConferences("LLL");
  l.conferences = {{2, "Second", {2}}};  // conference 1 not listed, but its messages are there
  WriteFileBytes(dir_.File("in/A.QWK"), BuildPacket(a));
  WriteFileBytes(dir_.File("in/C.QWK"), BuildPacket(c));
  WriteFileBytes(dir_.File("in/L.QWK"), BuildPacket(l));
  // The options stand between the packets on purpose and still apply to A.QWK, which comes before
  // them. A.QWK is repeated to show that a second extraction adds nothing.
  ProgramResult run = Run({"-p", "in", "A.QWK", "--conference=1", "-o", "msgs", "C.QWK", "L.QWK", "A.QWK"});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_EQ("Working!!!\nA.QWK: AAA.001: 2 messages\nWorking!!!\nL.QWK: LLL.001: 3 messages\n"
            "Working!!!\nA.QWK: AAA.001: 0 messages, 2 already there\nDone.\n",
            run.out);
  // C's line is a failure and sets the exit code; L's is a notice, as its messages are extracted
  // all the same.
  EXPECT_EQ("qwkx: conference 1 is not in C.QWK\nqwkx: L.QWK: conference 1 is not listed in control.dat\n", run.err);
  EXPECT_EQ(ExpectedConferenceText(a, a.conferences[0]), Output("AAA.001")) << "the packet given twice, its messages once";
  // l.conferences has no entry for conference 1, so the expected text is gathered from the message
  // headers in the built messages.dat.
  EXPECT_EQ(ExpectedMessagesText(MessagesOfConference(MessagesDat(l), 1)), Output("LLL.001"));
  EXPECT_EQ((std::vector<std::string>{"AAA.001", "LLL.001"}), Names(dir_.File("msgs")));

  // Refused are -c without a packet and -c with a value that is no number. The first element names
  // its type so that the list's element type can be deduced.
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"-p", "in", "-o", "msgs", "-c", "1"}, {"-p", "in", "-o", "msgs", "-c", "x", "A.QWK"}}) {
    ProgramResult bad = Run(refused);
    EXPECT_EQ(1, bad.exit_code);
    EXPECT_EQ(1, std::count(bad.err.begin(), bad.err.end(), '\n')) << bad.err;
  }
}

// Without control.dat nothing lists a conference: its messages alone decide whether the packet
// has it.
TEST_F(SpoolTest, ConferenceOfAPacketWithoutControlFile) {
  QwkPacket a = TwoConferences("AAA");
  std::vector<ArchiveMember> members = PacketMembers(a);
  // The index files stay, and 002.ndx is what ties the third message to conference 2. The packet
  // is called AAA.QWK because the BBS id then comes from the file name.
  std::erase_if(members, [](const ArchiveMember& m) { return m.name == "control.dat"; });
  WriteFileBytes(dir_.File("in/AAA.QWK"), BuildArchive(members));
  ProgramResult has = Run({"-p", "in", "-o", "msgs", "AAA.QWK", "2"});
  EXPECT_EQ(0, has.exit_code) << has.err;
  // The "not listed" notice is for packets whose control.dat omits the conference; here there is
  // no list to be missing from.
  EXPECT_EQ(std::string::npos, has.err.find("not listed")) << has.err;
  ProgramResult absent = Run({"-p", "in", "-o", "msgs", "AAA.QWK", "3"});
  EXPECT_EQ(1, absent.exit_code);
  EXPECT_NE(std::string::npos, absent.err.find("qwkx: conference 3 is not in AAA.QWK\n")) << absent.err;
  EXPECT_EQ(std::vector<std::string>{"AAA.002"}, Names(dir_.File("msgs")));
}

TEST_F(SpoolTest, OperandsBeyondPacketAndConferenceAreNamedAndIgnored) {
  QwkPacket a = TwoConferences("AAA");
  WriteFileBytes(dir_.File("in/A.QWK"), BuildPacket(a));
  // Without -c the second operand is the conference, so "2" is ignored instead of being extracted
  // too. Each ignored operand is quoted, which keeps "x y" recognizable as one.
  ProgramResult run = Run({"-p", "in", "-o", "msgs", "A.QWK", "1", "2", "x y"});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("Working!!!\nAAA.001: 2 messages\nDone.\n", run.out);
  EXPECT_EQ("qwkx: ignored after PACKET CONFERENCE: \"2\" \"x y\" (several packets: qwkx -c N PACKET...)\n",
            run.err);
  EXPECT_EQ(std::vector<std::string>{"AAA.001"}, Names(dir_.File("msgs")));
}

// --list in a directory that holds the packets and nothing else: no marbex2.cfg, no q-work/; its
// private directory under TMPDIR is gone afterwards.
TEST_F(SpoolTest, ListAnywhere) {
  TempDir alone, tmp;
  QwkPacket a = TwoConferences("AAA");
  // The literal has 55 characters, and 200 more make 255. The listing pads names to the longest,
  // so "Second" with its 6 characters is followed by 249 blanks.
  a.conferences[0].name = std::string("comp.os.linux.misc and a name as long as a line may be ") +
                          std::string(200, 'n');  // 255 characters
  WriteFileBytes(alone.File("A.QWK"), BuildPacket(a));
  WriteFileBytes(alone.File("B.QWK"), "this is not an archive");
  const char* old_tmpdir = getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer from getenv. nullopt records that the
  // variable was unset, as distinct from set but empty.
  std::optional<std::string> saved = old_tmpdir ? std::optional<std::string>(old_tmpdir) : std::nullopt;
  setenv("TMPDIR", tmp.path.c_str(), 1);

  ProgramResult one = Run({"--list", "A.QWK"}, alone.path);
  EXPECT_EQ(0, one.exit_code) << one.err;
  EXPECT_EQ("BBS id: AAA\n"
            "Maker: not named (no DOOR.ID)\n"
            "Files: control.dat yes, index files 2, HEADERS.DAT no\n"
            "001  " + a.conferences[0].name + "  2  index\n"
            "002  Second" + std::string(249, ' ') + "  1  index\n",
            one.out);
  EXPECT_EQ("", one.err);

  // With several packets each listing gets a heading and a blank line between them; an unreadable
  // or missing packet keeps its heading with nothing below. The exit code is that of B, the first
  // failure.
  ProgramResult several = Run({"A.QWK", "B.QWK", "--list", "../nowhere/C.QWK", alone.File("A.QWK")}, alone.path);
  EXPECT_EQ(2, several.exit_code);
  std::string listing = one.out;
  EXPECT_EQ("A.QWK:\n" + listing + "\nB.QWK:\n\n../nowhere/C.QWK:\n\n" + alone.File("A.QWK") + ":\n" + listing,
            several.out);
  EXPECT_EQ("qwkx: cannot unpack B.QWK: Unrecognized archive format\n"
            "qwkx: there is no packet \"../nowhere/C.QWK\"\n",
            several.err);

  // The environment belongs to the test process, so it is put back before tmp disappears. The
  // checks since setenv are EXPECTs, which do not return early; a failing ASSERT there would skip
  // this step.
  if (saved) setenv("TMPDIR", saved->c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ((std::vector<std::string>{"A.QWK", "B.QWK"}), Names(alone.path));
  EXPECT_TRUE(Names(tmp.path).empty());
}

// Another run holds the work directory: --wait=N gives up after N seconds, --wait takes it as
// soon as the other run lets go.
TEST_F(SpoolTest, WaitForTheWorkDirectory) {
  QwkPacket a = TwoConferences("AAA");
  WriteFileBytes(dir_.File("in/A.QWK"), BuildPacket(a));
  // O_CLOEXEC matters: an flock lasts while any copy of the descriptor is open, so a child that
  // inherited it would keep the lock after close(held) below.
  int held = open(dir_.File("q-work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(0, flock(held, LOCK_EX));
  const std::vector<std::string> run_args = {"-p", "in", "-o", "msgs", "A.QWK", "1"};
  const std::string busy = "qwkx: q-work/ is in use by another qwkx run\n";

  std::vector<std::string> args = run_args;
  args.push_back("--wait=1");
  auto start = std::chrono::steady_clock::now();
  ProgramResult gave_up = Run(args);
  // Just a lower bound, so a slow machine cannot make it fail.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(1, gave_up.exit_code);
  EXPECT_EQ(busy, gave_up.err);
  EXPECT_EQ("", gave_up.out);

  args = run_args;
  // Both inserts go to the front, so the command line reads binary, --wait, then the rest.
  // RunningProgram gets the binary from here because Run is not involved.
  args.insert(args.begin(), "--wait");
  args.insert(args.begin(), QWKX_BINARY);
  {
    // The signal may be sent only once the program catches SIGINT; before that the default action
    // would kill it without the "^C" and exit code 255. The further 200 ms let it get from there
    // into the wait.
    RunningProgram interrupted(args, dir_.path);  // Ctrl-C ends a wait for ever
    while (!interrupted.Catches(SIGINT)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    interrupted.Signal(SIGINT);
    ProgramResult broken = interrupted.Wait();
    EXPECT_EQ(255, broken.exit_code) << broken.err;
    EXPECT_EQ("^C\n", broken.out);
  }
  RunningProgram waiting(args, dir_.path);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Must be checked while the lock is still held; after close(held) the file may appear at any
  // moment.
  EXPECT_FALSE(fs::exists(dir_.File("msgs/AAA.001"))) << "it did not wait";
  // Closing the last descriptor releases the flock, which lets the waiting run go on.
  close(held);
  ProgramResult after = waiting.Wait();
  EXPECT_EQ(0, after.exit_code) << after.err;
  EXPECT_EQ(ExpectedConferenceText(a, a.conferences[0]), Output("AAA.001"));
}

}  // namespace
