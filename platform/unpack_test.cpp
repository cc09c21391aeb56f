/*
 * Builds small archives in a scratch directory, runs the unpacker on them and compares what lands
 * in the work directory, byte for byte in most cases, with an expected map of names to contents.
 * The fixture owns the scratch directory and the two paths in it; the cases differ in the archive
 * they build and in what they plant in the work directory beforehand. Listing the parent directory
 * as well shows whether anything was written beside the work directory. The last cases raise
 * SIGINT in the test process itself and check that the request is still pending afterwards.
 */
#include "platform/unpack.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <map>
#include <random>

#include "platform/run_time_error.h"
#include "platform/signals.h"
#include "tests/support/archive_builder.h"
#include "tests/support/process_helpers.h"
#include "tests/support/run_time_error_of.h"
#include "tests/support/temp_dir.h"

namespace {

// The same size and seed give the same bytes, so an expected value can be built by a second call
// instead of being stored. Random bytes hardly compress, which keeps a deflated member about as
// long as its contents.
std::string Noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

// A start directory with an empty work directory "q-work" in it.
struct UnpackTest : ::testing::Test {
  UnpackTest() : work(root.File("q-work")), packet(root.File("PACKET.QWK")) {
    mkdir(work.c_str(), 0755);
  }
  // Name → contents of every entry in the work directory; links show as "-> target".
  std::map<std::string, std::string> Work() const { return Listing(work); }
  // Static and given a directory, so that the tests can list the parent of the work directory too.
  static std::map<std::string, std::string> Listing(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
      std::string name = e.path().filename();
      // The link test comes first because is_directory and reading the file both follow links: a
      // link to a directory would otherwise show as "<dir>" and a link to a file as that file's
      // contents.
      if (e.is_symlink())
        files[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
      else if (e.is_directory())
        files[name] = "<dir>";
      else
        files[name] = ReadFileBytes(e.path());
    }
    return files;
  }
  // Does not empty the work directory: a test that unpacks twice sees the files of the first run
  // unless it clears them itself.
  UnpackResult Unpack(const std::vector<ArchiveMember>& members, ArchiveOptions options = {}) {
    WriteArchive(packet, members, options);
    return UnpackPacket(packet, work);
  }
  // Must stay declared before the two paths, which the constructor builds from it: members are
  // initialized in the order of declaration.
  TempDir root;
  std::string work;
  std::string packet;
};

using Files = std::map<std::string, std::string>;

// Ten entries, of which six are to be written. The others are a directory, a plain foreign name
// and two near misses: "doors.id" against DOOR.ID, and "dat", which lacks the dot of "*.dat". The
// empty Extra.Ndx must still give a file.
const std::vector<ArchiveMember> kPacket = {
    FileMember("CONTROL.DAT", "Demo BBS\r\n"),
    FileMember("MESSAGES.DAT", std::string(128, ' ') + Noise(128 * 40, 1)),
    FileMember("001.NDX", "\x01\x02\x03\x04\x05"),
    DirectoryMember("sub/"),
    FileMember("sub/002.ndx", "ndx2"),
    FileMember("pkt/Extra.Ndx", ""),
    FileMember("README.TXT", "not ours"),
    FileMember("DOOR.ID", "DOOR = Test"),
    FileMember("doors.id", "not ours"),
    FileMember("dat", "no dot: not ours"),
};

// What kPacket must leave: directory parts gone, names in lower case. The size and seed of the
// noise have to match those in kPacket.
const Files kPacketFiles = {
    {"control.dat", "Demo BBS\r\n"},
    {"messages.dat", std::string(128, ' ') + Noise(128 * 40, 1)},
    {"001.ndx", "\x01\x02\x03\x04\x05"},
    {"002.ndx", "ndx2"},
    {"extra.ndx", ""},
    {"door.id", "DOOR = Test"},
};

TEST_F(UnpackTest, EveryFormatGivesTheDatAndNdxMembersFlattenedAndLowerCased) {
  for (ArchiveFormat format : {ArchiveFormat::kZipDeflate, ArchiveFormat::kZipStore,
                               ArchiveFormat::kTar, ArchiveFormat::kTarGzip,
                               ArchiveFormat::kSevenZip}) {
    // Starts each format from an empty directory, so that files left by the one before cannot make
    // it pass.
    std::filesystem::remove_all(work);
    mkdir(work.c_str(), 0755);
    UnpackResult result = Unpack(kPacket, {format, ""});
    EXPECT_EQ(UnpackStatus::kDone, result.Status) << static_cast<int>(format) << result.Message;
    EXPECT_EQ(6, result.MembersWritten);
    EXPECT_EQ(kPacketFiles, Work()) << static_cast<int>(format);
  }
}

TEST_F(UnpackTest, RealPacketFixture) {
  // Two levels up from this source file is the root of the tree; QWKX_SOURCE_DIR replaces it where
  // the path compiled in does not lead there at run time.
  std::string source = std::filesystem::path(__FILE__).parent_path().parent_path();
  if (const char* dir = std::getenv("QWKX_SOURCE_DIR")) source = dir;
  std::string fixture = source + "/tests/fixtures/door-news.qwk";
  ASSERT_TRUE(std::filesystem::exists(fixture)) << fixture;
  UnpackResult result = UnpackPacket(fixture, work);
  ASSERT_EQ(UnpackStatus::kDone, result.Status) << result.Message;
  std::map<std::string, size_t> sizes;
  for (auto& [name, bytes] : Work()) sizes[name] = bytes.size();
  // 124 blocks of messages; 5-byte index records for 3, 4, 2 and 13 messages.
  EXPECT_EQ((std::map<std::string, size_t>{{"control.dat", 226}, {"messages.dat", 124 * 128},
                                           {"000.ndx", 15}, {"001.ndx", 20}, {"003.ndx", 10},
                                           {"personal.ndx", 65}}),
            sizes);
  EXPECT_EQ(6, result.MembersWritten);
}

TEST_F(UnpackTest, ReplacesWhatIsThereAndLaterMembersWin) {
  // Longer than either member, so a file overwritten in place without being cut would show a tail
  // of "o" bytes.
  WriteFileBytes(work + "/control.dat", std::string(1000, 'o'));
  WriteFileBytes(work + "/keep.txt", "other");
  UnpackResult result = Unpack({FileMember("control.dat", "first"), FileMember("CONTROL.DAT", "second")});
  EXPECT_EQ(UnpackStatus::kDone, result.Status);
  EXPECT_EQ((Files{{"control.dat", "second"}, {"keep.txt", "other"}}), Work());
}

// Only what follows the last "/" or "\" counts: "a/../../b.dat" becomes b.dat and
// "x.dat/../../../y.dat" becomes y.dat. "../" leaves an empty name, and ".." and "sub/." leave
// names that begin with a dot, so these are skipped. d.dat matches the pattern but is a directory,
// so it is skipped too.
TEST_F(UnpackTest, HostileNamesNeverLeaveTheWorkDirectory) {
  // The process number keeps a file left in /tmp by something else from failing the check at the
  // end.
  std::string escape = "qwkx-escape-" + std::to_string(getpid()) + ".ndx";
  UnpackResult result = Unpack({
      FileMember("../x.dat", "1"),
      FileMember("/tmp/" + escape, "2"),
      FileMember("a/../../b.dat", "3"),
      FileMember("..\\..\\c.dat", "4"),  // DOS separators
      FileMember("../", "5"),
      FileMember("..", "6"),
      FileMember("sub/.", "7"),
      FileMember("sub/", "8"),
      DirectoryMember("d.dat"),
      DirectoryMember("../up.dat/"),
      FileMember("\x8e\x99\xe4.DAT", "9"),  // code page 437 bytes stay as they are
      FileMember("x.dat/../../../y.dat", "10"),
  });
  EXPECT_EQ(UnpackStatus::kDone, result.Status) << result.Message;
  EXPECT_EQ((Files{{"x.dat", "1"}, {escape, "2"}, {"b.dat", "3"}, {"c.dat", "4"},
                   {"\x8e\x99\xe4.dat", "9"}, {"y.dat", "10"}}),
            Work());
  EXPECT_EQ((Files{{"q-work", "<dir>"}, {"PACKET.QWK", ReadFileBytes(packet)}}), Listing(root.path));
  EXPECT_FALSE(std::filesystem::exists("/tmp/" + escape));
}

TEST_F(UnpackTest, LinksAreNeverFollowedNorWritten) {
  WriteFileBytes(root.File("outside"), "secret");
  // Two links are planted before unpacking. The member MESSAGES.DAT must replace the first link
  // itself, leaving the file it points to untouched. The second points to the parent directory:
  // "dir.dat/x.dat" loses its directory part, so x.dat lands in the work directory and the link
  // stays as it was.
  symlink(root.File("outside").c_str(), (work + "/messages.dat").c_str());
  symlink(root.path.c_str(), (work + "/dir.dat").c_str());
  UnpackResult result = Unpack({
      SymlinkMember("control.dat", "../outside"),
      FileMember("MESSAGES.DAT", "member"),
      SymlinkMember("evil.ndx", "/etc/passwd"),
      FileMember("dir.dat/x.dat", "into the link?"),
  });
  EXPECT_EQ(UnpackStatus::kDone, result.Status) << result.Message;
  EXPECT_EQ("secret", ReadFileBytes(root.File("outside")));
  EXPECT_EQ((Files{{"messages.dat", "member"}, {"x.dat", "into the link?"},
                   {"dir.dat", "-> " + root.path}}),
            Work());
  EXPECT_EQ(3u, Listing(root.path).size());  // outside, PACKET.QWK, q-work

  std::filesystem::remove_all(work);
  mkdir(work.c_str(), 0755);
  // A hard link is not written even when its target, control.dat, is a member already unpacked
  // into the same directory.
  result = Unpack({FileMember("control.dat", "c"), HardlinkMember("hard.dat", "control.dat"),
                   HardlinkMember("out.dat", "../outside")},
                  {ArchiveFormat::kTar, ""});
  EXPECT_EQ(UnpackStatus::kDone, result.Status) << result.Message;
  EXPECT_EQ((Files{{"control.dat", "c"}}), Work());
}

// The reason line names the packet; what was written before the failure stays.
TEST_F(UnpackTest, UnreadablePacketsFailWithAReason) {
  WriteFileBytes(root.File("outside"), "secret");
  // Noise keeps the deflated member near 200'000 bytes, so offset 100'000 falls inside
  // MESSAGES.DAT, well after the end of CONTROL.DAT. That is why control.dat is expected to
  // survive in these cases.
  std::string zip = BuildArchive({FileMember("CONTROL.DAT", "control"),
                                  FileMember("MESSAGES.DAT", Noise(200'000, 2))});
  // Stored data has no compressed structure to break, so only the member's checksum can reveal a
  // changed byte.
  std::string stored = BuildArchive({FileMember("CONTROL.DAT", "control"),
                                     FileMember("MESSAGES.DAT", Noise(200'000, 2))},
                                    {ArchiveFormat::kZipStore, ""});
  const struct {
    const char* what;
    std::string bytes;
    Files left;
  } kCases[] = {
      {"not an archive", std::string(5000, 'x') + "\r\nplain text\r\n", {}},
      {"empty file", "", {}},
      // An mtree listing names files of this machine as contents: never read as an archive.
      {"mtree listing", "#mtree\nmessages.dat type=file contents=" + root.File("outside") + "\n", {}},
      {"archive without members", BuildArchive({}), {}},
      {"truncated", TruncatedArchive(zip, 100'000), {{"control.dat", "control"}}},
      {"damaged deflate data", DamagedArchive(zip, 100'000, 64), {{"control.dat", "control"}}},
      {"damaged stored data", DamagedArchive(stored, 100'000, 1), {{"control.dat", "control"}}},
      {"encrypted", BuildArchive({FileMember("CONTROL.DAT", "c")}, {ArchiveFormat::kZipDeflate, "pw"}),
       {}},
  };
  for (const auto& c : kCases) {
    std::filesystem::remove_all(work);
    mkdir(work.c_str(), 0755);
    WriteFileBytes(packet, c.bytes);
    UnpackResult result = UnpackPacket(packet, work);
    EXPECT_EQ(UnpackStatus::kUnreadable, result.Status) << c.what;
    EXPECT_TRUE(result.Message.starts_with("qwkx: cannot unpack " + packet + ": "))
        << c.what << ": " << result.Message;
    // The prefix alone is not enough: some reason must follow it.
    EXPECT_GT(result.Message.size(), ("qwkx: cannot unpack " + packet + ": ").size()) << c.what;
    EXPECT_EQ(std::string::npos, result.Message.find('\n')) << c.what;
    EXPECT_EQ(c.left, Work()) << c.what << ": " << result.Message;
  }
  UnpackResult missing = UnpackPacket(root.File("NONE.QWK"), work);
  EXPECT_EQ(UnpackStatus::kUnreadable, missing.Status);
  EXPECT_EQ("qwkx: cannot unpack " + root.File("NONE.QWK") + ": No such file or directory",
            missing.Message);
  EXPECT_EQ(UnpackStatus::kUnreadable, UnpackPacket(root.path, work).Status);  // a directory
}

TEST_F(UnpackTest, AMemberPastTheFileSizeLimitIsAWriteError) {
  // 64 MiB of zeros deflate to about 64 KiB: the limit, not the disk, stops it.
  WriteArchive(packet, {FileMember("CONTROL.DAT", "control"),
                        FileMember("MESSAGES.DAT", std::string(64 << 20, '\0'))});
  std::string file;
  {
    // The member expands to 64 times this limit, so the write has to fail partway through it,
    // after CONTROL.DAT is complete.
    FileSizeLimit limit(1 << 20);
    EXPECT_EQ(kErrWriteFault, RunTimeErrorOf([&] { UnpackPacket(packet, work); }, &file));
  }
  EXPECT_EQ(work + "/messages.dat", file);
  EXPECT_EQ((Files{{"control.dat", "control"}}), Work());  // the cut member is gone
}

TEST_F(UnpackTest, WorkDirectoryProblemsAreRunTimeErrors) {
  // A directory holding the member's name cannot be replaced by a file, which must surface as
  // access denied, not as a skipped member.
  mkdir((work + "/control.dat").c_str(), 0755);
  WriteArchive(packet, {FileMember("CONTROL.DAT", "control")});
  EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { UnpackPacket(packet, work); }));
  EXPECT_EQ(kErrPathNotFound, RunTimeErrorOf([&] { UnpackPacket(packet, root.File("nowhere")); }));
  std::string file;
  EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { UnpackPacket(packet, work + "/"); }, &file));
  EXPECT_EQ(work + "/control.dat", file);  // no doubled separator
}

// A name the file system refuses is skipped with a line; names in the lines have their control
// bytes escaped.
TEST_F(UnpackTest, HostileNamesInTheReport) {
  // With its extension the name has 304 bytes, more than the 255 that common file systems allow.
  std::string long_name(300, 'n');
  UnpackResult result = Unpack({FileMember(long_name + ".DAT", "1"), FileMember("control.dat", "2"),
                                FileMember("\x1b[2J\nqwkx: x.dat", "3")});
  EXPECT_EQ(UnpackStatus::kDone, result.Status) << result.Message;
  EXPECT_EQ(std::vector<std::string>{"qwkx: member " + long_name + ".dat skipped: its name is too long for the file system"},
            result.Skipped);
  // Only the report escapes control bytes. On disk the name keeps its escape and newline bytes,
  // and lower-casing turns the "J" into "j".
  EXPECT_EQ((Files{{"control.dat", "2"}, {"\x1b[2j\nqwkx: x.dat", "3"}}), Work());
  EXPECT_EQ(2, result.MembersWritten);

  result = Unpack({FileMember("\x1b[2J.dat", "c")}, {ArchiveFormat::kZipDeflate, "pw"});
  EXPECT_EQ("qwkx: cannot unpack " + packet + ": encrypted member \\x1b[2j.dat", result.Message);
}

// `members` as a ZIP archive whose names are marked as UTF-8, as Info-ZIP on Linux marks them (bit
// 11 of the flags of each local and central header).
std::string ZipOfUtf8Names(const std::vector<ArchiveMember>& members) {
  // Members are stored, so their contents stand in the archive as given. They must not contain
  // either header signature, or the search below would alter them.
  std::string zip = BuildArchive(members, {ArchiveFormat::kZipStore, ""});
  for (const char* header : {"PK\x03\x04", "PK\x01\x02"}) {
    // The flags lie at offset 6 in a local header and at 8 in a central one, which has an extra
    // two-byte version field before them. The third signature byte, 3 or 1, tells the two apart.
    size_t flags_at = header[2] == 3 ? 6 : 8;
    // Bit 11 is 0x0800, and ZIP stores it low byte first, so the bit to set is 0x08 in the second
    // flag byte.
    for (size_t at = zip.find(header); at != std::string::npos; at = zip.find(header, at + 4))
      zip[at + flags_at + 1] = static_cast<char>(zip[at + flags_at + 1] | 0x08);
  }
  return zip;
}

// qwkx from cron runs under the C locale, in which no UTF-8 name can be converted: such members
// are unpacked all the same. A name that is no UTF-8 although marked so cannot be read at all: the
// member is skipped with a line that says so.
TEST_F(UnpackTest, Utf8NamesUnderTheCLocale) {
  const struct {
    const char* what;
    std::vector<ArchiveMember> members;
    Files work;
    // The number in the line is the member's place from 1. The bad bytes are only in the directory
    // part, yet the whole member is skipped, since no part of the name can be read.
    std::vector<std::string> skipped;
  } kCases[] = {
      {"UTF-8 names",
       {FileMember("M\xc3\xbcnchen/CONTROL.DAT", "c"), FileMember("gr\xc3\xbc\xc3\x9f" "e.ndx", "n")},
       {{"control.dat", "c"}, {"gr\xc3\xbc\xc3\x9f" "e.ndx", "n"}},
       {}},
      {"a name that is no UTF-8",
       {FileMember("M\xff\xfenchen/control.dat", "c"), FileMember("messages.dat", "m")},
       {{"messages.dat", "m"}},
       {"qwkx: member 1 skipped: its name cannot be read"}},
  };
  for (const auto& c : kCases) {
    std::filesystem::remove_all(work);
    mkdir(work.c_str(), 0755);
    WriteFileBytes(packet, ZipOfUtf8Names(c.members));
    // Copied into a string because the next setlocale call may overwrite the text returned here.
    std::string locale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    UnpackResult result = UnpackPacket(packet, work);
    // Put back before the checks, so that neither they nor later tests run under the changed
    // locale.
    std::setlocale(LC_ALL, locale.c_str());
    EXPECT_EQ(UnpackStatus::kDone, result.Status) << c.what << result.Message;
    EXPECT_EQ(c.work, Work()) << c.what;
    EXPECT_EQ(c.skipped, result.Skipped) << c.what;
  }
}

TEST_F(UnpackTest, ACtrlCStopsIt) {
  // Has to exist before the raise, as SIGINT would by default end the test process.
  SignalGuard signals;
  raise(SIGINT);
  UnpackResult result = Unpack(kPacket);
  EXPECT_EQ(UnpackStatus::kInterrupted, result.Status);
  EXPECT_TRUE(Work().empty());
  EXPECT_TRUE(TakeBreakRequest());  // left for the caller to take
}

// The member read in pieces of any size (decompressed ahead in blocks of their own) gives its
// bytes exactly, to its end; a stream left before its end, or one stopped by a Ctrl-C, lets go.
TEST_F(UnpackTest, AStreamedMemberGivesItsBytesInPiecesOfAnySize) {
  // 1,360,921 bytes in all: noise, a run that compresses very well, and noise again. This is no
  // multiple of 64 KiB, so the end does not fall on such a boundary.
  const std::string member = Noise(1 << 20, 7) + std::string(300'000, 'x') + Noise(12'345, 8);
  WriteArchive(packet, {FileMember("CONTROL.DAT", "c"), FileMember("MESSAGES.DAT", member)});
  // The sizes run from single bytes through one that equals 64 KiB and one that straddles it to
  // one larger than the whole member.
  for (size_t piece : {size_t{1}, size_t{1000}, size_t{65'536}, size_t{100'003}, size_t{4 << 20}}) {
    SCOPED_TRACE(piece);
    // Entry 2 is MESSAGES.DAT, counted from 1. A stream only runs forward, so each size needs a
    // new one; the single-byte one is destroyed with most of the member unread.
    MemberStream stream(packet, 2);
    std::string read, buffer(piece, '\0');
    // Single bytes for the first 200 KiB only: enough to cross blocks, quick.
    const size_t until = piece == 1 ? 200'000 : member.size() + 1;
    // Except for single bytes, the bound is one past the member's size, so a correct stream leaves
    // the loop only when Read returns 0, and surplus bytes would show in the comparison.
    for (long n; read.size() < until && (n = stream.Read(buffer.data(), piece)) > 0;) read.append(buffer, 0, n);
    if (piece == 1) {
      EXPECT_EQ(member.substr(0, until), read);
    } else {
      EXPECT_EQ(member, read);
      // The loop has already met the end once; a further Read must return 0 again.
      EXPECT_EQ(0, stream.Read(buffer.data(), piece));
    }
  }
  SignalGuard signals;
  MemberStream stream(packet, 2);
  char byte;
  EXPECT_EQ(1, stream.Read(&byte, 1));
  raise(SIGINT);
  // The pending break comes before data: most of the member is still unread, yet Read returns -1
  // and leaves the request for the caller.
  EXPECT_EQ(-1, stream.Read(&byte, 1));
  EXPECT_TRUE(TakeBreakRequest());
}

}  // namespace
