// Hostile packets and faults, end to end: the real qwkx binary on bad archives, bad packet files,
// a tampered work directory, an output directory that fails, and signals in the middle of a pass.
// Every row gives the input, the exit code and messages it must end with, and what must hold
// afterwards: the output file byte for byte as it was (or exactly complete, for a row that
// succeeds), nothing written outside the work and output directories, no stray files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "platform/run_time_error.h"
#include "tests/support/packet_builder.h"
#include "tests/support/process_helpers.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The output file before every row. A pass cuts its end-of-file mark and appends.
const std::string kOld = "OLD TEXT\r\n\x1a";
const std::string kOldKept = "OLD TEXT\r\n";
const std::string kOutput = "TESTBBS.001";
constexpr size_t kIndexRecordBytes = 5;
constexpr size_t kBlockBytes = 128;
const std::string kSuccess = "Working!!!\nDone.\n";
const std::string kNoMessages = "I'm sorry, there are no messages in this conference.\nDone.\n";

QwkPacket BasePacket() {
  QwkPacket packet;
  for (uint32_t i = 0; i < 3; ++i) {
    QwkMessage m;
    m.number = std::to_string(i + 1);
    m.subject = "Message " + std::to_string(i + 1);
    m.text = SampleText(i + 1, 300 + 700 * i);
    packet.messages.push_back(m);
  }
  packet.conferences = {{1, "General", {0, 1, 2}}, {2, "Other", {1}}};
  return packet;
}

std::string& Member(std::vector<ArchiveMember>* members, const std::string& name) {
  for (ArchiveMember& m : *members)
    if (m.name == name) return m.data;
  throw std::logic_error("no member " + name);
}

std::vector<ArchiveMember> Without(std::vector<ArchiveMember> members, const std::string& name) {
  std::erase_if(members, [&](const ArchiveMember& m) { return m.name == name; });
  return members;
}

// control.dat with line `number` (1-based) replaced.
std::string WithControlLine(const std::string& control, int number, const std::string& line) {
  size_t at = 0;
  for (int i = 1; i < number; ++i) at = control.find("\r\n", at) + 2;
  return std::string(control).replace(at, control.find("\r\n", at) - at, line);
}

// One row of the table.
struct Row {
  std::string what = {};
  std::function<void()> prepare = [] {};  // changes the BBS directory that Reset made
  std::vector<std::string> args = {"TEST.QWK", "1"};
  int exit_code = 0;
  std::string out = {};               // stdout, exactly
  std::vector<std::string> err = {};  // the lines of stderr, each starting with its text
  // A row that succeeds: the output file it writes ("" for none) and the text it appends.
  std::string written = {};
  std::string text = {};
  std::string old = kOld;        // the output file before the run
  bool ordinary_user = false;    // run where permission bits hold (as "nobody" under root)
  uint64_t file_size_limit = 0;  // RLIMIT_FSIZE of the run, 0 for none
  int ulimit_blocks = 0;         // `ulimit -f` (soft and hard limit, 512-byte blocks), 0 for none
  int signal = 0;                // sent once the pass has appended to the output file
  bool signal_in_unpacking = false;  // sent once messages.dat is being unpacked instead
  // Other files in the output directory, name -> contents: they stay exactly as they were.
  std::map<std::string, std::string> others = {};
};

class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, chmod(root_.path.c_str(), 0755));  // reachable for "nobody"
    Reset();
  }

  // A fresh BBS directory with the base packet and the old output file, and a directory beside
  // it that links and hostile names point into.
  void Reset() {
    RemoveTree(bbs_);
    RemoveTree(outside_);
    fs::create_directories(Bbs("qwk"));
    fs::create_directories(outside_);
    for (const char* sub : {"msgs", "q-work"}) {
      fs::create_directory(Bbs(sub));
      fs::permissions(Bbs(sub), fs::perms::all);
    }
    WriteFileBytes(Bbs("marbex2.cfg"), HostConfigBytes("qwk/", "msgs"));
    WriteFileBytes(Bbs("qwk/TEST.QWK"), BuildPacket(packet_));
    WriteFileBytes(Bbs("msgs/" + kOutput), kOld);
    fs::permissions(Bbs("msgs/" + kOutput), fs::perms(0666));
    WriteFileBytes(Outside("victim.dat"), "VICTIM\r\n");
  }

  std::string Bbs(const std::string& sub) const { return bbs_ + "/" + sub; }
  std::string Outside(const std::string& name) const { return outside_ + "/" + name; }
  void WritePacket(const std::string& archive) const { WriteFileBytes(Bbs("qwk/TEST.QWK"), archive); }
  void WritePacket(const std::vector<ArchiveMember>& members, const ArchiveOptions& options = {}) const {
    WritePacket(BuildArchive(members, options));
  }
  std::vector<ArchiveMember> Members() const { return PacketMembers(packet_); }
  // The text a pass appends for conference 1.
  std::string Text() const { return ExpectedConferenceText(packet_, packet_.conferences[0]); }
  std::string WorkPath(const std::string& name) const { return Bbs("q-work/" + name); }

  // One conference of 12 messages of 256 KiB (text from `seed` on): a pass long enough to be
  // killed in the middle of.
  void UseLongPacket(uint32_t seed) {
    packet_ = QwkPacket();
    for (uint32_t i = 0; i < 12; ++i) {
      QwkMessage m;
      m.number = std::to_string(i + 1);
      m.text = SampleText(seed + i, 256 * 1024);
      packet_.messages.push_back(m);
    }
    packet_.conferences = {{1, "Long", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
    Reset();
  }

  // A second BBS directory beside the test's, with the same packets, writing into its msgs/.
  std::string MakeOtherBbs() const {
    const std::string other_bbs = root_.File("bbs2");
    fs::create_directories(other_bbs + "/q-work");
    fs::create_directory_symlink(Bbs("qwk"), other_bbs + "/qwk");
    WriteFileBytes(other_bbs + "/marbex2.cfg", HostConfigBytes("qwk/", "../bbs/msgs"));
    return other_bbs;
  }

  // Everything under the test's directory but the contents of the work and output directories:
  // path -> kind, mode and contents (or link target).
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_.path, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      std::string path = it->path().string();
      fs::file_status st = fs::symlink_status(it->path());
      std::string mode = std::to_string(static_cast<int>(st.permissions()));
      if (fs::is_symlink(st)) {
        files[path] = "link " + fs::read_symlink(it->path()).string();
      } else if (fs::is_directory(st)) {
        files[path] = "dir " + mode;
        if (path == Bbs("q-work") || path == Bbs("msgs")) it.disable_recursion_pending();
      } else {
        files[path] = "file " + mode + " " + ReadFileBytes(path);
      }
    }
    std::string tmp_x = fs::exists("/tmp/x.ndx") ? ReadFileBytes("/tmp/x.ndx") : "<none>";
    files["/tmp/x.ndx"] = tmp_x;
    return files;
  }

  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (!e.path().filename().string().starts_with(".qwkx-ledger.sqlite")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  ProgramResult Run(const Row& row) const {
    std::vector<std::string> argv = row.args;
    argv.insert(argv.begin(), QWKX_BINARY);
    if (row.ulimit_blocks) {
      const std::string script = "ulimit -f " + std::to_string(row.ulimit_blocks) + " && exec \"$@\"";
      argv.insert(argv.begin(), {"/bin/sh", "-c", script, "sh"});
    }
    std::unique_ptr<FileSizeLimit> limit;
    if (row.file_size_limit) limit = std::make_unique<FileSizeLimit>(row.file_size_limit);
    if (!row.signal) return RunProgram(argv, bbs_);
    RunningProgram program(argv, bbs_);
    if (row.signal_in_unpacking) {
      WaitForFileBeyond(WorkPath("messages.dat"), 0);
    } else {
      WaitForFileBeyond(Bbs("msgs/" + kOutput), row.old.size());
    }
    program.Signal(row.signal);
    return program.Wait();
  }

  // Waits until `path` has grown past `size` bytes: the run is writing it.
  static void WaitForFileBeyond(const std::string& path, uint64_t size) {
    EXPECT_TRUE(WaitForFileLargerThan(path, size)) << "never written: " << path;
  }

  void RunAndCheck(const Row& row, const std::map<std::string, std::string>& before) const {
    ProgramResult run = Run(row);
    EXPECT_EQ(row.exit_code, run.exit_code) << run.err;
    if (row.out == kSuccess) {  // with the pass's line between: the file and its count
      EXPECT_TRUE(run.out.starts_with("Working!!!\n") && run.out.ends_with(" messages\nDone.\n") &&
                  std::count(run.out.begin(), run.out.end(), '\n') == 3)
          << run.out;
    } else {
      EXPECT_EQ(row.out, run.out);
    }
    std::vector<std::string> lines;
    for (size_t at = 0; at < run.err.size();) {
      size_t end = run.err.find('\n', at);
      if (end == std::string::npos) end = run.err.size();
      lines.push_back(run.err.substr(at, end - at));
      at = end + 1;
    }
    EXPECT_EQ(row.err.size(), lines.size()) << run.err;
    for (size_t i = 0; i < std::min(lines.size(), row.err.size()); ++i)
      EXPECT_EQ(0u, lines[i].rfind(row.err[i], 0)) << "stderr line " << i + 1 << ": " << lines[i];
    // Whatever the packet holds, nothing it names reaches the terminal as a control character:
    // no byte below 32 but line ends, no DEL, no C1 control (0x80-0x9F after a byte that cannot
    // start or continue UTF-8, or U+0080-U+009F).
    for (const std::string* text : {&run.out, &run.err}) {
      for (size_t i = 0; i < text->size(); ++i) {
        const unsigned char c = static_cast<unsigned char>((*text)[i]);
        const unsigned char previous = i > 0 ? static_cast<unsigned char>((*text)[i - 1]) : 0;
        const bool c1 = c >= 0x80 && c <= 0x9F && (previous < 0x80 || previous == 0xC2);
        EXPECT_FALSE((c < 32 && c != '\n') || c == 0x7F || c1) << "byte " << i << ": " << *text;
      }
    }

    // Nothing outside the work and output directories changed.
    EXPECT_EQ(before, Snapshot());
    // The output directory: the old file as it was, or exactly complete; no temporaries.
    std::vector<std::string> want_names = {kOutput};
    if (!row.written.empty() && row.written != kOutput) want_names.push_back(row.written);
    for (const auto& [name, bytes] : row.others) {
      want_names.push_back(name);
      EXPECT_TRUE(bytes == ReadFileBytes(Bbs("msgs/" + name))) << name << " changed";
    }
    std::sort(want_names.begin(), want_names.end());
    EXPECT_EQ(want_names, Names(Bbs("msgs")));
    std::string want_old = row.written == kOutput ? kOldKept + row.text : row.old;
    EXPECT_TRUE(want_old == ReadFileBytes(Bbs("msgs/" + kOutput))) << "the output file changed";
    if (!row.written.empty() && row.written != kOutput) {
      EXPECT_TRUE(row.text == ReadFileBytes(Bbs("msgs/" + row.written))) << row.written;
    }
    // The work directory holds nothing but whole members, and nothing at all after a whole run.
    if (row.signal_in_unpacking) {
      EXPECT_FALSE(fs::exists(WorkPath("messages.dat"))) << "a half-unpacked member was left";
    }
    for (const std::string& name : Names(Bbs("q-work"))) {
      bool member = fs::is_regular_file(fs::symlink_status(WorkPath(name))) && name[0] != '.' &&
                    ((name.size() > 4 && (name.ends_with(".dat") || name.ends_with(".ndx"))) ||
                     name == "door.id" || name == "toreader.ext") &&
                    std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
      EXPECT_TRUE(member) << "stray in the work directory: " << name;
    }
    if (run.out.ends_with("Done.\n")) {
      EXPECT_TRUE(Names(Bbs("q-work")).empty());
    }
  }

  void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      Reset();
      if (row.old != kOld) WriteFileBytes(Bbs("msgs/" + kOutput), row.old);
      row.prepare();
      for (const auto& [name, bytes] : row.others) WriteFileBytes(Bbs("msgs/" + name), bytes);
      std::map<std::string, std::string> before = Snapshot();
      if (row.ordinary_user) {
        EXPECT_TRUE(RunAsOrdinaryUser([&] { RunAndCheck(row, before); }));
      } else {
        RunAndCheck(row, before);
      }
    }
  }

  std::string Unpackable() const { return "qwkx: cannot unpack qwk/TEST.QWK: "; }
  static std::string Error(int code, const std::string& file) {
    return FormatRunTimeError({code, file});
  }
  std::string NotFound(const std::string& name) const { return Error(kErrFileNotFound, WorkPath(name)); }
  std::string PastEnd(const std::string& name) const { return Error(kErrReadPastEnd, WorkPath(name)); }

  TempDir root_;
  const std::string bbs_ = root_.File("bbs");
  const std::string outside_ = root_.File("outside");
  QwkPacket packet_ = BasePacket();
};

TEST_F(HostileTest, Archives) {
  std::string zip = BuildPacket(packet_);
  std::vector<ArchiveMember> duplicates = Members();
  duplicates.insert(duplicates.begin(), FileMember("MESSAGES.DAT", "an earlier copy, replaced"));
  duplicates.insert(duplicates.begin(), FileMember("001.ndx", std::string(7, '\xff')));
  std::vector<ArchiveMember> hostile_names = Members();
  for (const std::string& name : std::vector<std::string>{"../x.dat", "/tmp/x.ndx", "a/../../b.dat",
                                                         "..\\..\\c.ndx", Outside("y.dat"),
                                                         "../outside/victim.dat"})
    hostile_names.push_back(FileMember(name, "hostile"));
  std::vector<ArchiveMember> high_names = Members();
  high_names.push_back(FileMember("\xe9t\xe9.DAT", "cp437"));
  high_names.push_back(FileMember("\x8e\x99.ndx", "cp437"));
  std::vector<ArchiveMember> hidden_names = Members();
  hidden_names.push_back(FileMember("sub/.ndx", "never found by the emptying"));
  hidden_names.push_back(FileMember(".hidden.dat", "nor this"));
  std::vector<ArchiveMember> link_instead = Without(Members(), "messages.dat");
  link_instead.push_back(SymlinkMember("messages.dat", Outside("victim.dat")));
  std::vector<ArchiveMember> links_before = Members();
  links_before.insert(links_before.begin(), SymlinkMember("001.ndx", Outside("victim.dat")));
  links_before.insert(links_before.begin(), SymlinkMember("control.dat", Outside("new.dat")));
  links_before.push_back(HardlinkMember("other.dat", "control.dat"));
  std::vector<ArchiveMember> directory_member = Members();
  directory_member.insert(directory_member.begin(), DirectoryMember("messages.dat"));
  directory_member.push_back(DirectoryMember("x.dat"));
  std::vector<ArchiveMember> bomb = Members();
  Member(&bomb, "messages.dat") += std::string(64 << 20, ' ');
  std::string long_name(300, 'n');
  std::vector<ArchiveMember> too_long = Members();
  too_long.insert(too_long.begin() + 1, FileMember(long_name + ".dat", "its name is too long"));
  std::vector<ArchiveMember> escapes = Members();
  escapes.insert(escapes.begin(), FileMember("\x1b[2J\r\nqwkx: Done.dat", "a forged line"));

  // A packet that gave no control.dat is one line: the packet and why it could not be read.
  std::vector<Row> rows = {
      {.what = "not an archive", .prepare = [&] { WritePacket(std::string("this is not an archive")); },
       .exit_code = 2, .err = {Unpackable()}},
      {.what = "an empty file", .prepare = [&] { WritePacket(std::string()); },
       .exit_code = 2, .err = {Unpackable()}},
      {.what = "an archive without members", .prepare = [&] { WritePacket(std::vector<ArchiveMember>{}); },
       .exit_code = 2, .err = {Unpackable() + "the archive is empty"}},
      {.what = "truncated in control.dat", .prepare = [&] { WritePacket(TruncatedArchive(zip, 60)); },
       .exit_code = 2, .err = {Unpackable()}},
      // The packet's damage is reported, and the run goes on with what it gave (here no index),
      // but it does not end as a success.
      {.what = "truncated in messages.dat: the members before it stay, it goes",
       .prepare = [&] { WritePacket(TruncatedArchive(zip, zip.size() / 2)); },
       .exit_code = 1, .out = kNoMessages, .err = {Unpackable() + "member messages.dat: "}},
      {.what = "damaged compressed data", .prepare = [&] { WritePacket(DamagedArchive(zip, zip.size() / 3, 64)); },
       .exit_code = 1, .out = kNoMessages, .err = {Unpackable() + "member messages.dat: "}},
      {.what = "encrypted members",
       .prepare = [&] { WritePacket(Members(), {ArchiveFormat::kZipDeflate, "secret"}); },
       .exit_code = 2, .err = {Unpackable() + "encrypted member control.dat"}},
      {.what = "duplicate members: the later one wins", .prepare = [&] { WritePacket(duplicates); },
       .out = kSuccess, .written = kOutput, .text = Text()},
      {.what = "names that climb out or are absolute land in the work directory",
       .prepare = [&] { WritePacket(hostile_names); }, .out = kSuccess, .written = kOutput, .text = Text()},
      {.what = "names with bytes above 127", .prepare = [&] { WritePacket(high_names); },
       .out = kSuccess, .written = kOutput, .text = Text()},
      {.what = "hidden names are not written: the emptying would never find them",
       .prepare = [&] { WritePacket(hidden_names); }, .out = kSuccess, .written = kOutput, .text = Text()},
      {.what = "a symlink member instead of messages.dat",
       .prepare = [&] { WritePacket(link_instead, {ArchiveFormat::kTar, ""}); },
       .exit_code = 2, .out = "Working!!!\n", .err = {NotFound("messages.dat")}},
      {.what = "symlink and hard link members beside the real ones",
       .prepare = [&] { WritePacket(links_before, {ArchiveFormat::kTar, ""}); },
       .out = kSuccess, .written = kOutput, .text = Text()},
      {.what = "directory members named messages.dat and x.dat",
       .prepare = [&] { WritePacket(directory_member, {ArchiveFormat::kTar, ""}); },
       .out = kSuccess, .written = kOutput, .text = Text()},
      {.what = "a member name too long for the file system is skipped with one line",
       .prepare = [&] { WritePacket(too_long); }, .out = kSuccess,
       .err = {"qwkx: member " + long_name + ".dat skipped: its name is too long for the file system"},
       .written = kOutput, .text = Text()},
      {.what = "control bytes in a member name are shown escaped",
       .prepare = [&] { WritePacket(escapes, {ArchiveFormat::kZipDeflate, "secret"}); }, .exit_code = 2,
       .err = {Unpackable() + "encrypted member \\x1b[2j\\x0d\\x0aqwkx: done.dat"}},
      // "all" has messages.dat written into the work directory (a run of one conference reads a
      // large one from the packet while it is decompressed).
      {.what = "a member that expands far beyond its size, under a low file-size limit",
       .prepare = [&] { WritePacket(bomb); }, .args = {"TEST.QWK", "all"}, .exit_code = 101,
       .err = {Error(kErrWriteFault, WorkPath("messages.dat"))}, .file_size_limit = 8 << 20},
  };
  RunRows(rows);
}

TEST_F(HostileTest, WorkDirectory) {
  std::vector<Row> rows = {
      {.what = "symlinks named messages.dat and control.dat that point outside",
       .prepare =
           [&] {
             fs::create_symlink(Outside("victim.dat"), WorkPath("messages.dat"));
             fs::create_symlink(Outside("victim.dat"), WorkPath("control.dat"));
           },
       .out = kSuccess, .written = kOutput, .text = Text()},
      {.what = "a dangling symlink named 001.ndx that points outside",
       .prepare = [&] { fs::create_symlink(Outside("new.ndx"), WorkPath("001.ndx")); },
       .out = kSuccess, .written = kOutput, .text = Text()},
      {.what = "a symlink named messages.dat to a directory outside",
       .prepare = [&] { fs::create_directory_symlink(outside_, WorkPath("messages.dat")); },
       .out = kSuccess, .written = kOutput, .text = Text()},
      {.what = "a read-only file", .prepare = [&] {
         WriteFileBytes(WorkPath("locked.dat"), "x");
         fs::permissions(WorkPath("locked.dat"), fs::perms(0444));
       },
       .exit_code = 5, .err = {Error(kErrAccessDenied, WorkPath("locked.dat"))}, .ordinary_user = true},
      {.what = "missing", .prepare = [&] { fs::remove_all(Bbs("q-work")); }, .exit_code = 1,
       .out = "I'm sorry, I can't find the correct path.\n",
       .err = {"qwkx: the work directory \"" + Bbs("q-work") + "\" does not exist"}},
  };
  RunRows(rows);
}

TEST_F(HostileTest, ControlFile) {
  auto with_control = [this](const std::string& control) {
    return [this, control] {
      std::vector<ArchiveMember> members = Members();
      Member(&members, "control.dat") = control;
      WritePacket(members);
    };
  };
  std::string control = ControlDat(packet_);
  std::string garbage;
  std::mt19937 random(8);
  for (int line = 1; line <= 12; ++line) {
    for (int i = 0; i < 40; ++i) garbage += static_cast<char>(128 + random() % 128);
    garbage += "\r\n";
  }
  std::string long_id(294, 'L');
  std::vector<Row> rows = {
      {.what = "missing: the packet's name gives the BBS id", .prepare = [&] { WritePacket(Without(Members(), "control.dat")); },
       .out = kSuccess, .err = {"qwkx: BBS id \"TEST\" taken from the packet name (the packet has no control.dat)"},
       .written = "TEST.001", .text = Text()},
      {.what = "missing, and messages.dat too",
       .prepare = [&] { WritePacket(Without(Without(Members(), "control.dat"), "messages.dat")); },
       .exit_code = 2, .err = {NotFound("control.dat")}},
      {.what = "empty: no BBS id, the count 0", .prepare = with_control(""),
       .out = kSuccess, .err = {"qwkx: BBS id \"TEST\" taken from the packet name (control.dat gives none)",
                                "qwkx: conference 1 is not listed in control.dat"},
       .written = "TEST.001", .text = Text()},
      {.what = "binary garbage", .prepare = with_control(garbage),
       .exit_code = 106, .err = {Error(kErrBadNumber, WorkPath("control.dat"))}},
      {.what = "a count far above the pairs present", .prepare = with_control(WithControlLine(control, 11, "32766")),
       .out = kSuccess, .written = kOutput, .text = Text()},
      {.what = "a count far above the pairs present, for the pick list",
       .prepare = with_control(WithControlLine(control, 11, "32766")), .args = {"TEST.QWK"},
       .exit_code = 1, .err = {"qwkx: choosing the conference in the pick list needs a terminal"}},
      {.what = "a negative count", .prepare = with_control(WithControlLine(control, 11, "-7")),
       .out = kSuccess, .err = {"qwkx: conference 1 is not listed in control.dat"}, .written = kOutput,
       .text = Text()},
      {.what = "a negative count, for the pick list: nothing to offer",
       .prepare = with_control(WithControlLine(control, 11, "-7")), .args = {"TEST.QWK"},
       .out = "There are no messages in this packet.\nDone.\n"},
      {.what = "line 5 of 300 characters", .prepare = with_control(WithControlLine(control, 5, "00000," + long_id)),
       .out = kSuccess, .written = long_id.substr(0, 249) + ".001", .text = Text()},
      {.what = "line 5 of 300 characters without a comma: a name too long for the output directory",
       .prepare = with_control(WithControlLine(control, 5, "0" + long_id + "00000")), .exit_code = 3,
       .err = {Error(kErrPathNotFound, "msgs/0" + long_id.substr(0, 254) + ".001")}},
      {.what = "a BBS id with control bytes is shown escaped",
       .prepare = with_control(WithControlLine(control, 5, "00000,\x1b]0;owned\x07")), .exit_code = 1,
       .err = {"qwkx: the BBS id \"\\x1b]0;owned\\x07\" cannot be part of an output file name: it holds the "
               "control byte 27; nothing was written"}},
      {.what = "the listing shows a BBS id and a name with control bytes escaped",
       .prepare = with_control(WithControlLine(WithControlLine(control, 5, "00000,\x1b]0;owned\x07"), 13,
                                               "Gen\x1b[2Jeral")),
       .args = {"--list", "TEST.QWK"},
       .out = "BBS id: \\x1b]0;owned\\x07\nMaker: not named (no DOOR.ID)\n"
              "Files: control.dat yes, index files 2, HEADERS.DAT no\n001  Gen\\x1b[2Jeral  3  index\n002  Other           1  index\n"},
      // DEL and the C1 controls, raw and in UTF-8, as escaped as the bytes below 32.
      {.what = "a BBS id with DEL and C1 controls is shown escaped on stdout",
       .prepare =
           [&] {
             std::vector<ArchiveMember> members = Without(Members(), "002.ndx");  // one pass only
             Member(&members, "control.dat") = WithControlLine(control, 5, "00000,ID\x7f\x9b" "2J\xc2\x9b" "1m");
             WritePacket(members);
           },
       .args = {"TEST.QWK", "all"},
       .out = "Working!!!\nID\\x7f\\x9b2J\\xc2\\x9b1m.001: 3 messages\nDone.\n",
       .written = "ID\x7f\x9b" "2J\xc2\x9b" "1m.001", .text = Text()},
      {.what = "the listing shows a BBS id and a name with DEL and C1 controls escaped",
       .prepare = with_control(WithControlLine(WithControlLine(control, 5, "00000,ID\x7f\x9b" "2J"), 13,
                                               "Gen\xc2\x9b" "1meral")),
       .args = {"--list", "TEST.QWK"},
       .out = "BBS id: ID\\x7f\\x9b2J\nMaker: not named (no DOOR.ID)\n"
              "Files: control.dat yes, index files 2, HEADERS.DAT no\n001  Gen\\xc2\\x9b1meral  3  index\n002  Other              1  index\n"},
      {.what = "a BBS id with C1 and control bytes is shown escaped on stderr",
       .prepare = with_control(WithControlLine(control, 5, "00000,\x9b" "2J\x01")), .exit_code = 1,
       .err = {"qwkx: the BBS id \"\\x9b2J\\x01\" cannot be part of an output file name: it holds the "
               "control byte 1; nothing was written"}},
      {.what = "an unsafe BBS id", .prepare = with_control(WithControlLine(control, 5, "00000,../outside/x")),
       .exit_code = 1,
       .err = {"qwkx: the BBS id \"../outside/x\" cannot be part of an output file name: it holds a \"/\"; "
               "nothing was written"}},
  };
  RunRows(rows);
}

TEST_F(HostileTest, IndexAndMessages) {
  auto with_members = [this](const std::function<void(std::vector<ArchiveMember>*)>& change) {
    return [this, change] {
      std::vector<ArchiveMember> members = Members();
      change(&members);
      WritePacket(members);
    };
  };
  std::vector<ArchiveMember> members = Members();
  std::string messages = Member(&members, "messages.dat");
  size_t last_header = static_cast<size_t>(FirstBlockOf(packet_, 2) - 1) * kQwkBlock;
  auto header_count = [&](const std::string& count) {
    return with_members([=](std::vector<ArchiveMember>* m) { Member(m, "messages.dat").replace(last_header + 116, 6, count); });
  };
  std::string zero_records(15, '\0');
  std::string zeros(1024, '\0');
  auto text_of = [](const std::string& messages_dat, const std::string& index) {
    std::string text;
    for (const QwkMessage& m : IndexedMessages(messages_dat, index)) text += ExpectedMessageText(m);
    return text;
  };
  std::vector<Row> rows = {
      {.what = "a truncated index",
       .prepare = with_members([](std::vector<ArchiveMember>* m) { Member(m, "001.ndx").pop_back(); }),
       .exit_code = 100, .out = "Working!!!\n", .err = {PastEnd("001.ndx")}},
      {.what = "a record past the end of messages.dat",
       .prepare = with_members([](std::vector<ArchiveMember>* m) { Member(m, "001.ndx") += IndexRecord(5000, 1); }),
       .exit_code = 100, .out = "Working!!!\n", .err = {PastEnd("messages.dat")}},
      {.what = "a block count past the end", .prepare = header_count("40    "),
       .exit_code = 100, .out = "Working!!!\n", .err = {PastEnd("messages.dat")}},
      {.what = "a block count of 999999", .prepare = header_count("999999"),
       .exit_code = 100, .out = "Working!!!\n", .err = {PastEnd("messages.dat")}},
      {.what = "a truncated messages.dat",
       .prepare = with_members([](std::vector<ArchiveMember>* m) { Member(m, "messages.dat").resize(Member(m, "messages.dat").size() - 1); }),
       .exit_code = 100, .out = "Working!!!\n", .err = {PastEnd("messages.dat")}},
      {.what = "an empty messages.dat",
       .prepare = with_members([](std::vector<ArchiveMember>* m) { Member(m, "messages.dat").clear(); }),
       .exit_code = 100, .out = "Working!!!\n", .err = {PastEnd("messages.dat")}},
      {.what = "messages.dat missing",
       .prepare = [&] { WritePacket(Without(Members(), "messages.dat")); },
       .exit_code = 2, .out = "Working!!!\n", .err = {NotFound("messages.dat")}},
      {.what = "a record number too large for 32 bits: block 1",
       .prepare = with_members([](std::vector<ArchiveMember>* m) { Member(m, "001.ndx") = IndexRecord(1e10, 1); }),
       .out = kSuccess, .written = kOutput, .text = text_of(messages, IndexRecord(1e10, 1))},
      {.what = "all-zero records: block 1 each time",
       .prepare = with_members([&](std::vector<ArchiveMember>* m) { Member(m, "001.ndx") = zero_records; }),
       .out = kSuccess, .written = kOutput, .text = text_of(messages, zero_records)},
      {.what = "all-zero records and messages.dat",
       .prepare = with_members([&](std::vector<ArchiveMember>* m) {
         Member(m, "001.ndx") = zero_records;
         Member(m, "messages.dat") = zeros;
       }),
       .out = kSuccess, .written = kOutput, .text = text_of(zeros, zero_records)},
  };
  RunRows(rows);
}

TEST_F(HostileTest, Output) {
  auto output_dir = [this](const std::string& dir) {
    return [this, dir] { WriteFileBytes(Bbs("marbex2.cfg"), HostConfigBytes("qwk/", dir)); };
  };
  // The ledger, made by a pass on the other conference (whose file then goes).
  auto make_ledger = [this] {
    ASSERT_EQ(0, RunProgram({QWKX_BINARY, "TEST.QWK", "2"}, bbs_).exit_code);
    fs::remove(Bbs("msgs/TESTBBS.002"));
  };
  // Room for the packet's members and the old file, not for the old file with the new text.
  std::string big_old(64 * 1024, 'o');
  uint64_t limit = big_old.size() + Text().size() / 2;
  std::vector<Row> rows = {
      {.what = "the output directory missing", .prepare = output_dir("no/such/dir"), .exit_code = 3,
       .err = {Error(kErrPathNotFound, "no/such/dir/" + kOutput)}},
      // The ledger lives in the output directory: a run that cannot write there writes nothing.
      {.what = "the output directory not writable",
       .prepare = [&] { fs::permissions(Bbs("msgs"), fs::perms(0555)); }, .exit_code = 5,
       .err = {Error(kErrAccessDenied, "msgs/.qwkx-ledger.sqlite")}, .ordinary_user = true},
      {.what = "the output directory not writable, and the file not there",
       .prepare = [&] { fs::permissions(Bbs("msgs"), fs::perms(0555)); }, .args = {"TEST.QWK", "2"},
       .exit_code = 5, .err = {Error(kErrAccessDenied, "msgs/TESTBBS.002")}, .ordinary_user = true},
      {.what = "the output file read-only",
       .prepare = [&] { fs::permissions(Bbs("msgs/" + kOutput), fs::perms(0444)); }, .exit_code = 5,
       .err = {Error(kErrAccessDenied, "msgs/" + kOutput)}, .ordinary_user = true},
      {.what = "files that qwkx did not create stay, whatever their names",
       .out = kSuccess, .written = kOutput, .text = Text(),
       .others = {{"." + kOutput + ".qwkx-tmp-Ab3dE9", "half a pass"}, {".qwkx-append-journal", "x"}}},
      // Under these limits a ledger that already exists still has room; the output file not.
      {.what = "the disk filling up in the middle of the pass", .prepare = make_ledger, .exit_code = 101,
       .out = "Working!!!\n", .err = {Error(kErrWriteFault, "msgs/" + kOutput)}, .old = big_old,
       .file_size_limit = limit},
      // The end marks are written back although they lie beyond the limit.
      {.what = "a file-size limit (ulimit -f) below the file's size", .prepare = make_ledger, .exit_code = 101,
       .out = "Working!!!\n", .err = {Error(kErrWriteFault, "msgs/" + kOutput)},
       .old = big_old + "\x1a\x1a", .ulimit_blocks = static_cast<int>(big_old.size() / 512 - 1)},
      {.what = "a file-size limit among the file's end marks", .prepare = make_ledger, .exit_code = 101,
       .out = "Working!!!\n", .err = {Error(kErrWriteFault, "msgs/" + kOutput)},
       .old = big_old + std::string(100, '\x1a'), .file_size_limit = big_old.size() + 50},
  };
  RunRows(rows);
}

// Many copies of a 1 MiB message: a pass long enough to be stopped in the middle.
QwkPacket SlowPacket() {
  QwkPacket packet;
  QwkMessage big;
  big.text = SampleText(3, 1024 * 1024);
  packet.messages = {big};
  packet.conferences = {{1, "Slow", std::vector<int>(150, 0)}};
  return packet;
}

TEST_F(HostileTest, Signals) {
  std::string slow = BuildPacket(SlowPacket());
  auto slow_packet = [&] { WritePacket(slow); };
  // A messages.dat of 512 MiB: the signal comes while it is being unpacked.
  std::vector<ArchiveMember> members = Members();
  ArchiveMember& messages = *std::find_if(members.begin(), members.end(),
                                           [](const ArchiveMember& m) { return m.name == "messages.dat"; });
  messages.data = std::string(1 << 20, ' ');
  messages.repeat = 512;
  std::string big = BuildArchive(members);
  auto big_packet = [&] { WritePacket(big); };
  const std::string removed = "the half-unpacked " + WorkPath("messages.dat") + " removed";
  const std::string put_back = "msgs/" + kOutput + " put back as it was";
  // 150 messages of 1 MiB listed forwards: the pass reads messages.dat from the packet while it
  // is decompressed, long enough to be stopped in the middle. Each copy of the repeated member is
  // a first block and the message.
  QwkMessage blank;
  blank.text = std::string(1 << 20, ' ');
  const std::string one = std::string(kBlockBytes, ' ') + HeaderBlock(blank) + TextBlocks(blank);
  std::string forwards_index;
  for (size_t i = 0; i < 150; ++i) forwards_index += IndexRecord(2.0 + static_cast<double>(i * one.size() / kBlockBytes), 1);
  std::vector<ArchiveMember> forwards_members = Members();
  for (ArchiveMember& member : forwards_members) {
    if (member.name == "messages.dat") {
      member.data = one;
      member.repeat = 150;
    }
    if (member.name == "001.ndx") member.data = forwards_index;
  }
  std::string forwards = BuildArchive(forwards_members);
  auto forwards_packet = [&] { WritePacket(forwards); };
  // "all": messages.dat is written into the work directory, where a run of one conference would
  // read it from the packet.
  const std::vector<std::string> all = {"TEST.QWK", "all"};
  std::vector<Row> rows = {
      {.what = "SIGTERM while unpacking", .prepare = big_packet, .args = all, .exit_code = 128 + SIGTERM,
       .err = {"qwkx: ended by SIGTERM; " + removed}, .signal = SIGTERM, .signal_in_unpacking = true},
      {.what = "SIGHUP while unpacking", .prepare = big_packet, .args = all, .exit_code = 128 + SIGHUP,
       .err = {"qwkx: ended by SIGHUP; " + removed}, .signal = SIGHUP, .signal_in_unpacking = true},
      {.what = "Ctrl-C while unpacking", .prepare = big_packet, .args = all, .exit_code = 255, .out = "^C\n",
       .signal = SIGINT, .signal_in_unpacking = true},
      {.what = "Ctrl-C", .prepare = slow_packet, .exit_code = 255, .out = "Working!!!\n^C\n", .signal = SIGINT},
      {.what = "SIGTERM while messages.dat is read from the packet", .prepare = forwards_packet,
       .exit_code = 128 + SIGTERM, .out = "Working!!!\n", .err = {"qwkx: ended by SIGTERM; " + put_back},
       .signal = SIGTERM},
      {.what = "Ctrl-C while messages.dat is read from the packet", .prepare = forwards_packet, .exit_code = 255,
       .out = "Working!!!\n^C\n", .signal = SIGINT},
  };
  // Every signal that ends the process takes the pass back, the crash signals too (re-raised
  // afterwards). The sanitizers take SIGSEGV, SIGBUS and SIGFPE over for their own report.
  const struct {
    int signal;
    const char* name;
    bool crash;
  } kEnding[] = {{SIGTERM, "SIGTERM", false}, {SIGHUP, "SIGHUP", false},  {SIGUSR1, "SIGUSR1", false},
                 {SIGSEGV, "SIGSEGV", true},  {SIGBUS, "SIGBUS", true},   {SIGFPE, "SIGFPE", true},
                 {SIGILL, "SIGILL", true},    {SIGABRT, "SIGABRT", true}, {SIGSYS, "SIGSYS", true},
                 {SIGTRAP, "SIGTRAP", true}};
  for (const auto& ending : kEnding) {
    const bool taken_by_sanitizer =
        kSanitized && (ending.signal == SIGSEGV || ending.signal == SIGBUS || ending.signal == SIGFPE);
    if (taken_by_sanitizer) continue;
    rows.push_back({.what = ending.name, .prepare = slow_packet, .exit_code = 128 + ending.signal,
                    .out = "Working!!!\n", .err = {"qwkx: ended by " + std::string(ending.name) + "; " + put_back},
                    .signal = ending.signal});
  }
  NoCoreDumps no_cores;  // the crash signals' default action would write one into the BBS directory
  RunRows(rows);
}

// A run of one conference reads a large messages.dat from the packet while it is decompressed.
// A packet damaged in the middle of it keeps what it gave before the damage, says why and ends
// with exit 1; the same run on an index that lists backwards reads the work directory's copy,
// which the damage keeps from being written: nothing is appended, as before.
TEST_F(HostileTest, MessagesReadFromThePacket) {
  UseLongPacket(300);
  std::string zip = BuildPacket(packet_);
  const size_t middle = zip.size() / 2;
  for (size_t i = middle; i < middle + 64; ++i) zip[i] = static_cast<char>(~zip[i]);
  WritePacket(zip);
  ProgramResult run = RunProgram({QWKX_BINARY, "TEST.QWK", "1"}, bbs_);
  EXPECT_EQ(1, run.exit_code) << run.err;
  EXPECT_TRUE(run.out.starts_with("Working!!!\n" + kOutput + ": ") && run.out.ends_with(" messages\nDone.\n"))
      << run.out;
  EXPECT_EQ(0u, run.err.rfind(Unpackable(), 0)) << run.err;
  EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
  // The damage lies past the first messages (what it garbled before the archive noticed is
  // written too: a deflate stream may show its damage only at its end).
  const std::string left = ReadFileBytes(Bbs("msgs/" + kOutput));
  const std::string first = kOldKept + ExpectedMessageText(packet_.messages[0]);
  EXPECT_TRUE(left.starts_with(first)) << left.size() << " bytes";
  EXPECT_GT(ExpectedConferenceText(packet_, packet_.conferences[0]).size() + kOldKept.size(), left.size());
  EXPECT_TRUE(Names(Bbs("q-work")).empty());

  std::vector<ArchiveMember> members = PacketMembers(packet_);
  for (ArchiveMember& member : members) {
    if (member.name != "001.ndx") continue;
    std::string backwards;
    for (size_t at = member.data.size(); at >= kIndexRecordBytes; at -= kIndexRecordBytes)
      backwards += member.data.substr(at - kIndexRecordBytes, kIndexRecordBytes);
    member.data = backwards;
  }
  zip = BuildArchive(members);
  for (size_t i = middle; i < middle + 64; ++i) zip[i] = static_cast<char>(~zip[i]);
  WritePacket(zip);
  WriteFileBytes(Bbs("msgs/" + kOutput), kOld);
  run = RunProgram({QWKX_BINARY, "TEST.QWK", "1"}, bbs_);
  EXPECT_NE(0, run.exit_code);
  EXPECT_EQ(0u, run.err.rfind(Unpackable(), 0)) << run.err;
  EXPECT_TRUE(kOld == ReadFileBytes(Bbs("msgs/" + kOutput)));
}

// Pairs of runs started together: in one BBS directory (different packets, the same conference
// of two packets, the same packet twice) the second either finds the work directory in use and
// ends at once, touching nothing, or runs after the first; from two BBS directories that write
// the same output file, both append, one after the other. Never a wrong or a lost append.
TEST_F(HostileTest, RunsStartedTogether) {
  QwkPacket two = BasePacket();
  for (QwkMessage& m : two.messages) m.text = SampleText(m.text.size() + 7, 900);
  WriteFileBytes(Bbs("qwk/ONE.QWK"), BuildPacket(packet_));
  WriteFileBytes(Bbs("qwk/TWO.QWK"), BuildPacket(two));
  const std::string other_bbs = MakeOtherBbs();
  auto text_of = [&](const std::string& packet, const std::string& conference) {
    const QwkPacket& p = packet == "ONE.QWK" ? packet_ : two;
    return ExpectedConferenceText(p, p.conferences[conference == "1" ? 0 : 1]);
  };
  const std::string busy = "qwkx: q-work/ is in use by another qwkx run\n";
  struct Run {
    std::string dir, packet, conference;
  };
  const struct {
    const char* what;
    Run first, second;
  } kPairs[] = {
      {"different packets", {bbs_, "ONE.QWK", "1"}, {bbs_, "TWO.QWK", "2"}},
      {"the same conference of two packets", {bbs_, "ONE.QWK", "1"}, {bbs_, "TWO.QWK", "1"}},
      {"the same packet", {bbs_, "ONE.QWK", "1"}, {bbs_, "ONE.QWK", "1"}},
      {"two BBS directories, one output file", {bbs_, "ONE.QWK", "1"}, {other_bbs, "TWO.QWK", "1"}},
      {"two BBS directories, the same packet", {bbs_, "ONE.QWK", "1"}, {other_bbs, "ONE.QWK", "1"}},
  };
  for (const auto& pair : kPairs) {
    int busy_count = 0;
    for (int attempt = 0; attempt < 15; ++attempt) {
      SCOPED_TRACE(std::string(pair.what) + ", pair " + std::to_string(attempt));
      for (const char* name : {"TESTBBS.001", "TESTBBS.002"}) WriteFileBytes(Bbs("msgs/") + name, kOld);
      for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(Bbs("msgs/.qwkx-ledger.sqlite") + suffix);
      RunningProgram first({QWKX_BINARY, pair.first.packet, pair.first.conference}, pair.first.dir);
      RunningProgram second({QWKX_BINARY, pair.second.packet, pair.second.conference}, pair.second.dir);
      ProgramResult runs[2] = {first.Wait(), second.Wait()};
      // What each file must hold: the old text, then the texts of the runs that wrote to it, in
      // either order.
      std::map<std::string, std::vector<std::string>> appended;
      std::vector<std::string> found_there;
      for (int i = 0; i < 2; ++i) {
        const Run& run = i == 0 ? pair.first : pair.second;
        if (runs[i].exit_code == 1 && runs[i].err == busy && runs[i].out.empty()) {
          ++busy_count;
          EXPECT_EQ(pair.first.dir, pair.second.dir) << "separate work directories never wait";
          continue;
        }
        EXPECT_EQ(0, runs[i].exit_code) << runs[i].err;
        EXPECT_EQ("", runs[i].err);
        // A run after one that gave the file the same messages finds them all there.
        const std::string file = "TESTBBS.00" + run.conference;
        const std::string text = text_of(run.packet, run.conference);
        const size_t count = run.conference == "1" ? 3 : 1;
        const std::string wrote = "Working!!!\n" + file + ": " + std::to_string(count) + " messages\nDone.\n";
        const std::string there = "Working!!!\n" + file + ": 0 messages, " + std::to_string(count) +
                                  " already there\nDone.\n";
        if (runs[i].out == there) {
          found_there.push_back(text);
        } else {
          EXPECT_EQ(wrote, runs[i].out);
          appended[file].push_back(text);
        }
      }
      // Each text given once, and found there only when the other run gave it.
      for (auto& [file, texts] : appended) {
        std::vector<std::string> sorted = texts;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << file << " given twice";
      }
      for (const std::string& text : found_there) {
        bool given = false;
        for (auto& [file, texts] : appended) given |= std::count(texts.begin(), texts.end(), text) > 0;
        EXPECT_TRUE(given) << "found there, but never given";
      }
      for (const char* name : {"TESTBBS.001", "TESTBBS.002"}) {
        std::vector<std::string> texts = appended[name];
        std::string got = ReadFileBytes(Bbs("msgs/") + name);
        if (texts.empty()) {
          EXPECT_TRUE(got == kOld) << name << " changed";
          continue;
        }
        std::string in_order = kOldKept, reversed = kOldKept;
        for (size_t i = 0; i < texts.size(); ++i) {
          in_order += texts[i];
          reversed += texts[texts.size() - 1 - i];
        }
        EXPECT_TRUE(got == in_order || got == reversed) << name << ": a wrong or lost append";
      }
      EXPECT_TRUE(Names(Bbs("q-work")).empty());
      EXPECT_TRUE(Names(other_bbs + "/q-work").empty());
    }
    std::printf("%s: in %d of 15 pairs one run found the work directory in use\n", pair.what, busy_count);
  }
}

// SIGKILL at random moments: in the middle of a pass, right after it (its commit made, its line
// not printed yet), while the run makes itself durable, and while the next run recovers. Right
// after a kill the output file is the old text, its end mark cut or not, followed by a prefix of
// the new text; the same command run again, with the work directory spelled another way, puts back
// what a killed pass wrote and leaves the file holding the conference exactly once, and a third
// run finds all its messages in the ledger. QWKX_KILLS sets the number of kills (30 by default;
// scripts/kill-test runs many more).
TEST_F(HostileTest, KilledAnywhereTheNextRunGivesEachMessageOnce) {
  UseLongPacket(100);
  ASSERT_EQ(0, chmod(Bbs("q-work").c_str(), 0700));  // a work directory of the user's own
  ASSERT_EQ(0, symlink("q-work", Bbs("q-link").c_str()));
  const std::string text = Text();
  const std::string complete = kOldKept + text;
  const std::string output = Bbs("msgs/" + kOutput);
  const char* kSpellings[] = {"q-work", "./q-work", "q-work//", "q-work/../q-work", "q-link"};
  auto argv = [](const char* work_dir) {
    return std::vector<std::string>{QWKX_BINARY, "-w", work_dir, "TEST.QWK", "1"};
  };
  const std::string put_back = "qwkx: " + fs::absolute(output).string() + " put back as it was";
  const std::string all_there = "Working!!!\n" + kOutput + ": 0 messages, 12 already there\nDone.\n";

  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, RunProgram(argv("q-work"), bbs_).exit_code);
  auto duration = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(complete == ReadFileBytes(output));

  const char* count_text = std::getenv("QWKX_KILLS");
  const int kills = count_text ? std::atoi(count_text) : 30;
  std::mt19937 random(50);
  std::uniform_int_distribution<int64_t> delay_us(
      0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 6 / 5);
  int before = 0, done = 0, in_the_middle = 0, recoveries_killed = 0;
  for (int kill_number = 0; kill_number < kills; ++kill_number) {
    SCOPED_TRACE("kill " + std::to_string(kill_number));
    WriteFileBytes(output, kOld);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(Bbs("msgs/.qwkx-ledger.sqlite") + suffix);
    RunningProgram program(argv(kSpellings[kill_number % 5]), bbs_);
    switch (kill_number % 3) {
      case 0:  // anywhere
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        break;
      case 1:  // once the pass has appended a random part of its text
        WaitForFileBeyond(output, kOld.size() + random() % text.size());
        break;
      case 2:  // once the text is all there: the commit, the line, the end of the run
        WaitForFileBeyond(output, complete.size() - 1);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        break;
    }
    program.Signal(SIGKILL);
    ProgramResult run = program.Wait();
    ASSERT_TRUE(run.exit_code == 128 + SIGKILL || run.exit_code == 0) << run.exit_code << run.err;
    std::string left = ReadFileBytes(output);
    bool old_then_prefix = left.starts_with(kOldKept) && left.size() <= complete.size() &&
                           text.compare(0, left.size() - kOldKept.size(), left, kOldKept.size()) == 0;
    ASSERT_TRUE(left == kOld || old_then_prefix) << "the kill left an output of " << left.size() << " bytes";
    (left == kOld ? before : left == complete ? done : in_the_middle) += 1;

    const char* spelling = kSpellings[(kill_number + 1 + kill_number / 5) % 5];
    if (kill_number % 4 == 3) {  // the recovering run is killed too
      RunningProgram recovering(argv(spelling), bbs_);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
      recovering.Signal(SIGKILL);
      recovering.Wait();
      ++recoveries_killed;
    }
    ProgramResult again = RunProgram(argv(spelling), bbs_);
    ASSERT_EQ(0, again.exit_code) << again.err;
    EXPECT_TRUE(again.err.empty() || (again.err.starts_with(put_back) &&
                                      std::count(again.err.begin(), again.err.end(), '\n') == 1))
        << again.err;
    ASSERT_TRUE(complete == ReadFileBytes(output)) << "not exactly once: " << ReadFileBytes(output).size()
                                                    << " bytes, " << again.out;
    ProgramResult third = RunProgram(argv(kSpellings[kill_number % 5]), bbs_);
    EXPECT_EQ(all_there, third.out) << "the ledger does not agree with the file";
    EXPECT_TRUE(complete == ReadFileBytes(output));
    EXPECT_EQ(std::vector<std::string>{kOutput}, Names(Bbs("msgs")));
    EXPECT_TRUE(Names(Bbs("q-work")).empty());
  }
  std::printf("%d kills: %d before the pass, %d after it, %d in the middle; %d recoveries killed\n", kills,
              before, done, in_the_middle, recoveries_killed);
  EXPECT_GT(in_the_middle, 0) << "no kill hit a pass in the middle";
}

// A pass killed in one BBS directory is put back by the next run that writes the same file from
// another one, before it appends; the killed run's directory, run again, finds every message
// there. No text is lost or doubled.
TEST_F(HostileTest, AKilledPassIsPutBackByARunFromAnotherBbsDirectory) {
  UseLongPacket(200);
  const std::string other_bbs = MakeOtherBbs();
  const std::string text = Text();
  const std::string output = Bbs("msgs/" + kOutput);
  const std::vector<std::string> argv = {QWKX_BINARY, "TEST.QWK", "1"};
  ASSERT_EQ(0, chmod(Bbs("q-work").c_str(), 0700));

  // Killed in the middle of its pass (again, when a busy machine let the pass end first).
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 5) << "no kill came in the middle of the pass";
    WriteFileBytes(output, kOld);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(Bbs("msgs/.qwkx-ledger.sqlite") + suffix);
    RunningProgram killed(argv, bbs_);
    ASSERT_TRUE(WaitForFileLargerThan(output, kOldKept.size() + text.size() / 2));
    killed.Signal(SIGKILL);
    killed.Wait();
    if (fs::file_size(output) < kOldKept.size() + text.size()) break;
    fs::remove(WorkPath(".qwkx-append-journal"));
  }

  ProgramResult other = RunProgram(argv, other_bbs);
  EXPECT_EQ(0, other.exit_code) << other.err;
  EXPECT_EQ("qwkx: " + other_bbs + "/../bbs/msgs/" + kOutput + " put back as it was before an interrupted run\n",
            other.err);
  ASSERT_TRUE(kOldKept + text == ReadFileBytes(output)) << "the other run's pass is not on the old text";

  ProgramResult again = RunProgram(argv, bbs_);
  EXPECT_EQ(0, again.exit_code) << again.err;
  EXPECT_EQ("", again.err);
  EXPECT_EQ("Working!!!\n" + kOutput + ": 0 messages, 12 already there\nDone.\n", again.out);
  EXPECT_TRUE(kOldKept + text == ReadFileBytes(output)) << "a pass lost or appended twice";
}

// Journals that are not the run's own to act on: in a work directory others can write, of
// another user, a link, or forged to name a file outside the output directory. Each gets one line
// (or, forged, nothing), nothing is cut or removed, and the run goes on.
TEST_F(HostileTest, ForgedAndMisplacedJournalsCutNothing) {
  const std::string journal = WorkPath(".qwkx-append-journal");
  const std::string victim = Outside("victim.dat");
  auto forged = [&](const std::string& dir) {
    // A well-formed journal naming a run the ledger there never saw.
    std::string body = "qwkx run journal 2\n";
    struct stat st;
    stat(dir.c_str(), &st);
    std::string run(32, 'a');
    body += std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " 32 " +
            std::to_string(dir.size()) + "\n" + run + dir;
    uint64_t hash = 14695981039346656037ull;
    for (char c : body) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char line[20];
    std::snprintf(line, sizeof line, "\n%016llx\n", static_cast<unsigned long long>(hash));
    return body + line;
  };
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string err;  // the line's start, "" for none
  } cases[] = {
      {"a work directory others can write", [&] { WriteFileBytes(journal, "x"); chmod(Bbs("q-work").c_str(), 0777); },
       "qwkx: " + journal + " left alone, nothing put back: its work directory can be written by group or others"},
      {"a link to a file elsewhere", [&] { symlink(victim.c_str(), journal.c_str()); },
       "qwkx: " + journal + " left alone, nothing put back: it is a symbolic link"},
      {"forged for the directory of the victim", [&] { WriteFileBytes(journal, forged(outside_ + "/")); }, ""},
      {"forged for the output directory", [&] { WriteFileBytes(journal, forged(fs::absolute(Bbs("msgs")).string() + "/")); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    ASSERT_EQ(0, chmod(Bbs("q-work").c_str(), 0700));
    ASSERT_EQ(0, RunProgram({QWKX_BINARY, "TEST.QWK", "2"}, bbs_).exit_code);  // a ledger there
    c.prepare();
    ProgramResult run = RunProgram({QWKX_BINARY, "TEST.QWK", "1"}, bbs_);
    EXPECT_EQ(0, run.exit_code) << run.err;
    if (c.err.empty()) {
      EXPECT_EQ("", run.err);
    } else {
      EXPECT_TRUE(run.err.starts_with(c.err) && std::count(run.err.begin(), run.err.end(), '\n') == 1) << run.err;
    }
    EXPECT_EQ("VICTIM\r\n", ReadFileBytes(victim));
    EXPECT_TRUE(kOldKept + Text() == ReadFileBytes(Bbs("msgs/" + kOutput)));
  }
}

}  // namespace
