// The directory options, PACKET as a path, empty directories and bad options, end to end: the
// real binary in a BBS directory of its own, without a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/packet_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The BBS id is not set here, so the TESTBBS in the expected output names is the packet builder's
// default.
QwkPacket SmallPacket() {
  QwkPacket packet;
  QwkMessage hello;
  hello.text = QwkText({"Hello from the options test"});
  packet.messages = {hello};
  // Number, name, and the positions in packet.messages that the conference holds: conference 1
  // lists message 0, hence "TESTBBS.001: 1 messages".
  packet.conferences = {{1, "General", {0}}};
  return packet;
}

// The temporary directory is also the working directory of the runs, so relative arguments such as
// "qwk" resolve inside it. SetUp writes no marbex2.cfg; a test that needs one writes it itself.
class OptionsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // create_directory makes a single level, and the directories must exist before the files below
    // are written into them.
    for (const char* sub : {"qwk", "msgs", "q-work"}) fs::create_directory(dir_.File(sub));
    WriteFileBytes(dir_.File("qwk/TEST.QWK"), BuildPacket(packet_));
    // A file of an earlier packet: a run that is refused at its start leaves it where it is.
    WriteFileBytes(dir_.File("q-work/old.ndx"), "x");
  }

  // Takes the arguments by value, so putting the binary in front as the program name leaves a test
  // table's row unchanged.
  ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), QWKX_BINARY);
    return RunProgram(args, dir_.path);
  }

  // The regular files under the BBS directory, as relative paths, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    // The iterator does not descend into linked directories, but is_regular_file follows a link to
    // a file. fs::relative resolves links too, so such a link is listed under its target's path.
    // Empty directories do not show up at all.
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path))
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), dir_.path).string());
    // Directory order is unspecified; sorting lets the result be compared with a literal list.
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string Expected() const { return ExpectedConferenceText(packet_, packet_.conferences[0]); }

  QwkPacket packet_ = SmallPacket();
  TempDir dir_;
};

// Each row runs in a fresh BBS directory (qwk/TEST.QWK, msgs/, q-work/ holding old.ndx); `prepare`
// changes it, `output` is the file the run writes, relative to the BBS directory.
TEST_F(OptionsE2eTest, DirectoriesFromOptionsAndPacketPaths) {
  // 65 characters long.
  const std::string long_dir = "a directory name with blanks that is longer than forty characters";
  const struct {
    const char* what;
    // Whether the row gets a marbex2.cfg naming qwk/ and msgs; without one, the options or the
    // packet path have to supply the directories.
    bool with_config;
    // The loop looks at args[0] to tell which work directory is used, so a row with -w or
    // --work-dir must put that option first.
    std::vector<std::string> args;
    std::string output;
  } kCases[] = {
      {"both options, no marbex2.cfg", false, {"-p", "qwk", "-o", "msgs", "TEST.QWK", "1"},
       "msgs/TESTBBS.001"},
      {"options after and between the operands", false, {"TEST.QWK", "-pqwk", "1", "-o", "msgs"},
       "msgs/TESTBBS.001"},
      {"values attached to short options", false, {"-pqwk/", "-omsgs", "TEST.QWK", "1"},
       "msgs/TESTBBS.001"},
      {"the long forms with =", false,
       {"--packet-dir=qwk/", "--output-dir=msgs/", "--", "TEST.QWK", "1"}, "msgs/TESTBBS.001"},
      {"long forms, blanks kept, no length limit", false,
       {"--packet-dir", long_dir, "--output-dir", long_dir, "TEST.QWK", "1"},
       long_dir + "/TESTBBS.001"},
      {"absolute directories", false,
       {"-p", dir_.File("qwk"), "-o", dir_.File("msgs"), "TEST.QWK", "1"}, "msgs/TESTBBS.001"},
      {"-o only: PacketDir from marbex2.cfg", true, {"-o", long_dir, "TEST.QWK", "1"},
       long_dir + "/TESTBBS.001"},
      {"-p only: OutputDir from marbex2.cfg", true, {"-p", long_dir, "TEST.QWK", "1"},
       "msgs/TESTBBS.001"},
      {"a relative packet path, no PacketDir in front", true, {"elsewhere/TEST.QWK", "1"},
       "msgs/TESTBBS.001"},
      {"an absolute packet path", true, {dir_.File("elsewhere/TEST.QWK"), "1"},
       "msgs/TESTBBS.001"},
      {"a packet path with the directory options", false,
       {"-p", "qwk", "-o", "msgs", "./elsewhere/TEST.QWK", "1"}, "msgs/TESTBBS.001"},
      {"another work directory", true, {"-w", "other work", "TEST.QWK", "1"}, "msgs/TESTBBS.001"},
      {"an absolute work directory", true, {"--work-dir", dir_.File("other work/"), "TEST.QWK", "1"},
       "msgs/TESTBBS.001"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The rows share one dir_, so each starts by undoing the last. Output left in msgs would
    // matter: a repeated extraction reports messages as already there instead of "1 messages".
    // remove_all accepts a path that does not exist, as in the first row.
    fs::remove_all(dir_.File("msgs"));
    fs::remove_all(dir_.File(long_dir));
    fs::remove_all(dir_.File("elsewhere"));
    fs::remove_all(dir_.File("other work"));
    // The elements are spelled as std::string because the list needs one common type and long_dir
    // already is a std::string.
    for (const std::string& sub : {std::string("msgs"), long_dir, std::string("elsewhere"),
                                   std::string("other work")})
      fs::create_directory(dir_.File(sub));
    // Both possible work directories get a marker file again, since the previous row's run emptied
    // one of them.
    WriteFileBytes(dir_.File("q-work/old.ndx"), "x");
    WriteFileBytes(dir_.File("other work/old.ndx"), "x");
    // copy_file throws if the target exists, so these copies rely on the directories having been
    // removed and recreated above.
    fs::copy_file(dir_.File("qwk/TEST.QWK"), dir_.File("elsewhere/TEST.QWK"));
    // The packet also lies in long_dir for the rows that name it as the packet directory.
    fs::copy_file(dir_.File("qwk/TEST.QWK"), dir_.File(long_dir + "/TEST.QWK"));
    fs::remove(dir_.File("marbex2.cfg"));
    if (c.with_config) WriteFileBytes(dir_.File("marbex2.cfg"), HostConfigBytes("qwk/", "msgs"));

    ProgramResult run = Run(c.args);
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_EQ("Working!!!\nTESTBBS.001: 1 messages\nDone.\n", run.out);
    EXPECT_EQ("", run.err);
    // Compares the whole content with what the test-side builder derives from packet_, so a right
    // count with wrong text still fails.
    EXPECT_EQ(Expected(), ReadFileBytes(dir_.File(c.output)));
    // Only the work directory that was used is emptied.
    bool other_work = c.args[0] == "-w" || c.args[0] == "--work-dir";
    // With "-w", "other work", other_work is true: q-work/old.ndx must survive and other
    // work/old.ndx must be gone. Without the option both expectations turn round.
    EXPECT_EQ(other_work, fs::exists(dir_.File("q-work/old.ndx")));
    EXPECT_EQ(!other_work, fs::exists(dir_.File("other work/old.ndx")));
  }
}

// Refused at the start: exit 1, nothing on stdout but the line the run always wrote, one line on
// stderr, and nothing unpacked, emptied or written.
TEST_F(OptionsE2eTest, RefusedRunsTouchNothing) {
  const struct {
    const char* what;
    std::string packet_dir, output_dir;  // of marbex2.cfg
    std::vector<std::string> args;
    // err_start is just the beginning of the message; its remaining words are not pinned down.
    std::string out, err_start;
  } kCases[] = {
      {"empty PacketDir in marbex2.cfg", "", "msgs", {"TEST.QWK", "1"}, "",
       "qwkx: PacketDir in \"" + dir_.File("marbex2.cfg") + "\" is empty; "},
      {"blank OutputDir in marbex2.cfg", "qwk/", " ", {"TEST.QWK", "1"}, "",
       "qwkx: OutputDir in \"" + dir_.File("marbex2.cfg") + "\" is empty; "},
      {"empty --output-dir", "qwk/", "msgs", {"--output-dir=", "TEST.QWK", "1"}, "",
       "qwkx: --output-dir is empty; "},
      {"blank -p", "qwk/", "msgs", {"-p", "  ", "TEST.QWK", "1"}, "", "qwkx: --packet-dir is empty; "},
      {"empty --work-dir", "qwk/", "msgs", {"-w", "", "TEST.QWK", "1"}, "", "qwkx: --work-dir is empty; "},
      {"a missing work directory", "qwk/", "msgs", {"-w", "nowhere", "TEST.QWK", "1"},
       "I'm sorry, I can't find the correct path.\n",
       "qwkx: the work directory \"" + dir_.File("nowhere") + "\" does not exist; create it"},
      {"a missing packet path", "qwk/", "msgs", {"elsewhere/TEST.QWK", "1"}, "",
       "qwkx: there is no packet \"elsewhere/TEST.QWK\", and choosing one in the Directory Menu "
       "needs a terminal"},
      {"the start directory as the work directory", "qwk/", "msgs", {"-w", ".", "TEST.QWK", "1"}, "",
       "qwkx: the work directory \"" + dir_.File("./") + "\" is the start directory"},
      {"the packet directory as the work directory", "qwk/", "msgs", {"-w", "qwk", "TEST.QWK", "1"},
       "", "qwkx: the work directory \"" + dir_.File("qwk/") + "\" is the packet directory"},
      {"the output directory as the work directory", "qwk/", "msgs",
       {"-w", dir_.File("msgs"), "-o", "msgs/", "TEST.QWK", "1"}, "",
       "qwkx: the work directory \"" + dir_.File("msgs/") + "\" is the output directory"},
      {"-x", "qwk/", "msgs", {"-x", "TEST.QWK", "1"}, "", "qwkx: unknown option -x "},
      {"-V", "qwk/", "msgs", {"-V"}, "", "qwkx: unknown option -V "},
      {"--bogus", "qwk/", "msgs", {"--bogus", "TEST.QWK", "1"}, "", "qwkx: unknown option --bogus "},
      {"-o without its directory", "qwk/", "msgs", {"-o"}, "", "qwkx: option -o needs a directory"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir_.File("marbex2.cfg"), HostConfigBytes(c.packet_dir, c.output_dir));
    ProgramResult run = Run(c.args);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ(c.out, run.out);
    // Position 0 means that stderr begins with the expected text; a match further on would fail.
    EXPECT_EQ(0u, run.err.find(c.err_start)) << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    // In the sorted order Files() returns: '-' comes before 'w', so q-work precedes qwk. The
    // absence of any msgs/ entry shows that nothing was written there.
    std::vector<std::string> files = {"marbex2.cfg", "q-work/old.ndx", "qwk/TEST.QWK"};
    // A missing packet is noticed after the work directory has been emptied, so begin() + 1, the
    // marker, is taken out of the expectation. The std::string makes this a comparison of text
    // instead of pointers.
    if (c.what == std::string("a missing packet path")) files.erase(files.begin() + 1);  // emptied
    EXPECT_EQ(files, Files());
    // Puts the marker back for the next row, whether or not this run removed it.
    WriteFileBytes(dir_.File("q-work/old.ndx"), "x");
  }
}

// A work directory that holds the packet is refused before anything is emptied or unpacked,
// however either is spelled: emptying it would take the packet's neighbours.
TEST_F(OptionsE2eTest, AWorkDirectoryHoldingThePacketIsRefused) {
  fs::create_directory(dir_.File("dl"));
  fs::copy_file(dir_.File("qwk/TEST.QWK"), dir_.File("dl/MYBBS.QWK"));
  WriteFileBytes(dir_.File("dl/other.dat"), "a neighbour of the packet");
  // A link's target is read from the directory holding the link: "dl" here is beside dl-link,
  // while the link inside qwk/ needs "../" to get to the same place.
  fs::create_directory_symlink("dl", dir_.File("dl-link"));
  fs::create_symlink("../dl/MYBBS.QWK", dir_.File("qwk/IN.QWK"));
  WriteFileBytes(dir_.File("marbex2.cfg"), HostConfigBytes("qwk/", "msgs"));
  // Taken after the last file is set up. It includes the neighbour and q-work/old.ndx, so emptying
  // either directory would show as a difference.
  const std::vector<std::string> files_before = Files();
  const struct {
    // The work directory as the message shows it: made absolute but otherwise as typed, with a
    // slash added if none ends it. "dl" becomes ".../dl/", "dl//" stays, and "dl-link" is not
    // replaced by its target.
    std::string work_dir, packet, shown_work_dir;
  } kCases[] = {
      {"dl", "dl/MYBBS.QWK", dir_.File("dl/")},
      {"./dl", "dl/MYBBS.QWK", dir_.File("./dl/")},
      {"dl/", "./dl//MYBBS.QWK", dir_.File("dl/")},
      {"dl//", "dl/mybbs.qwk", dir_.File("dl//")},
      {dir_.File("dl"), "dl/MYBBS.QWK", dir_.File("dl/")},
      {"dl-link", "dl/MYBBS.QWK", dir_.File("dl-link/")},
      {"dl", "dl-link/MYBBS.QWK", dir_.File("dl/")},
      {"dl/../dl", dir_.File("dl/MYBBS.QWK"), dir_.File("dl/../dl/")},
      {"dl", "IN.QWK", dir_.File("dl/")},  // a link in the packet directory to a packet in dl/
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.work_dir + " " + c.packet);
    ProgramResult run = Run({"-w", c.work_dir, c.packet, "1"});
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ("", run.out);
    EXPECT_TRUE(run.err.starts_with("qwkx: the work directory \"" + c.shown_work_dir +
                                    "\" holds the packet \"")) << run.err;
    // The packet must appear as it was typed, including the lower-case "dl/mybbs.qwk" that stands
    // for MYBBS.QWK. Searching for it allows a directory in front, as "IN.QWK" may have.
    EXPECT_NE(std::string::npos, run.err.find(c.packet)) << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    EXPECT_EQ(files_before, Files());
  }
  // With a work directory of its own the same packet is extracted, and its neighbours stay.
  ProgramResult run = Run({"dl/MYBBS.QWK", "1"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(Expected(), ReadFileBytes(dir_.File("msgs/TESTBBS.001")));
  EXPECT_EQ("a neighbour of the packet", ReadFileBytes(dir_.File("dl/other.dat")));
}

}  // namespace
