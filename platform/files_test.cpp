/*
 * Runs the directory searches, current-directory calls, deletion and time packing against real
 * files, links and directories, and compares the results with DOS attribute bits, codes and packed
 * fields. Most searches go through one helper that drives FindFirst and FindNext to the end and
 * collects a map, so the order of the directory does not matter. Refusals for lack of permission
 * are checked inside RunAsOrdinaryUser, because root passes write tests whatever the mode bits
 * say. The current directory belongs to the whole process, so tests that change it save the old
 * one first and return to it.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <map>

#include "platform/run_time_error.h"
#include "tests/support/process_helpers.h"
#include "tests/support/temp_dir.h"

namespace {

// Name → attribute of every entry a search returns (order-independent).
std::map<std::string, int> Search(const std::string& spec, uint8_t attr) {
  std::map<std::string, int> found;
  FindSearch search;
  DirEntry entry;
  // Any code but kDosOk ends the loop, so a directory that cannot be opened gives an empty map,
  // just as a mask without matches does.
  for (DosError rc = FindFirst(spec, attr, &search, &entry); rc == kDosOk; rc = FindNext(&search, &entry))
    EXPECT_TRUE(found.emplace(entry.Name, entry.Attr).second) << "twice: " << entry.Name;
  return found;
}

class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_.File("X.QWK"), "12345");
    WriteFileBytes(dir_.File("a.b.c"), "");
    WriteFileBytes(dir_.File(".hidden"), "");
    WriteFileBytes(dir_.File("target"), std::string(300, 'x'));
    // Neither a regular file nor a directory, so AttributeOf gives it the system bit without the
    // archive bit: 04h.
    mkfifo(dir_.File("pipe").c_str(), 0666);
    // The umask may have cleared write bits when the entries were created; chmod is not subject to
    // it.
    for (const char* name : {"X.QWK", "a.b.c", ".hidden", "target", "pipe"})
      chmod(dir_.File(name).c_str(), 0666);  // writable for RunAsOrdinaryUser too
    WriteFileBytes(dir_.File("ro.txt"), "");
    chmod(dir_.File("ro.txt").c_str(), 0444);
    mkdir(dir_.File("sub").c_str(), 0555);  // a directory the user cannot write into: 11h
    symlink("target", dir_.File("link.dat").c_str());
    symlink("missing", dir_.File("dead.dat").c_str());
    symlink("sub", dir_.File("dirlink").c_str());
    chmod(dir_.path.c_str(), 0777);  // reachable for RunAsOrdinaryUser
  }
  TempDir dir_;
};

TEST_F(FindTest, SearchAttributeAdmitsAsDos) {
  EXPECT_TRUE(RunAsOrdinaryUser([&] {
    std::string all = dir_.File("*.*");
    using M = std::map<std::string, int>;
    // Normal files only: read-only and archive files, links to them; no dangling link.
    EXPECT_EQ((M{{"X.QWK", 0x20}, {"a.b.c", 0x20}, {"target", 0x20}, {"ro.txt", 0x21},
                 {"link.dat", 0x20}}),
              Search(all, 0));
    M with_dirs = Search(all, kAttrDirectory);
    EXPECT_EQ(0x10, with_dirs["."]);
    // ".." is the parent of the temporary directory, so 10h here needs a parent that the ordinary
    // user may write into.
    EXPECT_EQ(0x10, with_dirs[".."]);
    EXPECT_EQ(0x11, with_dirs["sub"]);
    EXPECT_EQ(0x11, with_dirs["dirlink"]);  // a link reports what it points to
    // Five normal entries plus ".", "..", sub and dirlink. Indexing a missing name above would
    // insert it with 0, so an absent entry shows up in the attribute checks rather than in this
    // count.
    EXPECT_EQ(9u, with_dirs.size());
    M with_hidden = Search(all, kAttrHidden);
    EXPECT_EQ(0x22, with_hidden[".hidden"]);
    EXPECT_EQ(6u, with_hidden.size());
    M with_system = Search(all, kAttrSystem);
    EXPECT_EQ(0x04, with_system["pipe"]);
    EXPECT_EQ(6u, with_system.size());
    // 5 normal, 4 directory, 1 hidden and 1 system entry; dead.dat fails its stat and is skipped.
    EXPECT_EQ(11u, Search(all, kAttrAnyEntry).size());
  }));
}

// The read-only bit comes from the mode bits, one stat per entry; it must say what the system's
// own access test says, for the owner, the group and the others, as root and as an ordinary user.
TEST(FindWriteBitTest, ReadOnlyBitAgreesWithTheAccessTest) {
  TempDir dir;
  chmod(dir.path.c_str(), 0777);
  // The first class that fits decides alone. For a user whose one group is 65534, grpno.w (0646)
  // is read-only: the group bits 4 apply although the others' bits 6 would allow writing. group.w
  // (0464) is writable through its group, other.w (0446) and dir.w (0757) through the others'
  // bits.
  const struct {
    const char* name;
    mode_t mode;
    gid_t group;  // 65534 is the ordinary user's group
  } kFiles[] = {
      {"owner.w", 0644, 0},  {"none.w", 0444, 0},   {"group.w", 0464, 65534},
      {"other.w", 0446, 0},  {"grpno.w", 0646, 65534}, {"dir.w", 0757, 0},
  };
  for (const auto& f : kFiles) {
    if (std::string_view(f.name) == "dir.w")
      mkdir(dir.File(f.name).c_str(), f.mode);
    else
      WriteFileBytes(dir.File(f.name), "");
    chmod(dir.File(f.name).c_str(), f.mode);
    if (geteuid() == 0) {
      ASSERT_EQ(0, chown(dir.File(f.name).c_str(), 0, f.group)) << f.name;
    }
  }
  auto check = [&] {
    const std::map<std::string, int> found = Search(dir.File("*.w"), kAttrDirectory);
    EXPECT_EQ(found.size(), std::size(kFiles));
    for (const auto& [name, attr] : found) {
      // access goes by the real user and group, MayWrite by the effective ones, so the comparison
      // needs both to be the same in the running process.
      const bool writable = access(dir.File(name).c_str(), W_OK) == 0;
      EXPECT_EQ((attr & kAttrReadOnly) == 0, writable) << name << " as uid " << geteuid();
    }
  };
  check();
  EXPECT_TRUE(RunAsOrdinaryUser(check));
}

TEST_F(FindTest, MasksAndEntryFields) {
  using M = std::map<std::string, int>;
  EXPECT_EQ((M{{"X.QWK", 0x20}}), Search(dir_.File("*.qw?"), 0));
  EXPECT_EQ((M{{"a.b.c", 0x20}}), Search(dir_.File("*.C"), 0));
  // 10h rather than 11h for a directory of mode 0555 relies on running as root, for whom MayWrite
  // ignores the mode bits.
  EXPECT_EQ((M{{"sub", 0x10}}), Search(dir_.File("SUB"), kAttrAnyEntry));

  FindSearch search;
  DirEntry entry;
  ASSERT_EQ(kDosOk, FindFirst(dir_.File("link.dat"), 0, &search, &entry));
  EXPECT_EQ(300u, entry.Size);  // the size of what the link points to
  EXPECT_EQ(kDosNoMoreFiles, FindNext(&search, &entry));
  EXPECT_EQ(kDosNoMoreFiles, FindNext(&search, &entry));  // stays at the end
}

TEST_F(FindTest, SizesAreSixtyFourBit) {
  std::string big = dir_.File("big.dat");
  WriteFileBytes(big, "");
  // Above 2^32: a size cut to 32 bits would come back as 705,032,704.
  ASSERT_EQ(0, truncate(big.c_str(), 5'000'000'000LL));  // sparse
  FindSearch search;
  DirEntry entry;
  ASSERT_EQ(kDosOk, FindFirst(big, 0, &search, &entry));
  EXPECT_EQ(5'000'000'000u, entry.Size);
}

TEST_F(FindTest, ErrorCodes) {
  FindSearch search;
  DirEntry entry;
  EXPECT_EQ(kDosNoMoreFiles, FindFirst(dir_.File("*.zzz"), kAttrAnyEntry, &search, &entry));
  EXPECT_EQ(kDosPathNotFound, FindFirst(dir_.File("nowhere/*.*"), 0, &search, &entry));
  // A file used as a directory makes opendir fail with ENOTDIR, which maps to the same code as a
  // missing directory.
  EXPECT_EQ(kDosPathNotFound, FindFirst(dir_.File("X.QWK/*.*"), 0, &search, &entry));
  EXPECT_EQ(kDosInvalidDrive, FindFirst("D:*.*", 0, &search, &entry));
  EXPECT_EQ(kDosInvalidDrive, FindFirst("c:/x/*.*", 0, &search, &entry));
  EXPECT_EQ(kDosNoMoreFiles, FindNext(&search, &entry));  // after a failed start
  mkdir(dir_.File("closed").c_str(), 0);
  // Root could open a directory of mode 0, so the refusal needs an ordinary user.
  EXPECT_TRUE(RunAsOrdinaryUser([&] {
    FindSearch s;
    DirEntry e;
    EXPECT_EQ(kDosAccessDenied, FindFirst(dir_.File("closed/*.*"), 0, &s, &e));
  }));
}

TEST_F(FindTest, ImplicitCurrentDirectoryAndSearchRestart) {
  char old_cwd[PATH_MAX];
  ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
  ASSERT_EQ(0, chdir(dir_.path.c_str()));
  auto found = Search("*.qw?", 0);
  FindSearch search;
  DirEntry entry;
  ASSERT_EQ(kDosOk, FindFirst("*.C", 0, &search, &entry));
  EXPECT_EQ("a.b.c", entry.Name);
  // FindFirst drops the old state before anything else, which closes the directory the "*.C"
  // search still holds open.
  ASSERT_EQ(kDosOk, FindFirst("X.QWK", 0, &search, &entry));  // the same state, started again
  EXPECT_EQ("X.QWK", entry.Name);
  ASSERT_EQ(0, chdir(old_cwd));
  EXPECT_EQ(1u, found.count("X.QWK"));
}

TEST(FindRootTest, RootListsNeitherDotNorDotDot) {
  auto found = Search("/*.*", kAttrAnyEntry);
  EXPECT_FALSE(found.empty());
  EXPECT_EQ(0u, found.count("."));
  EXPECT_EQ(0u, found.count(".."));
  // Needs a /tmp that the running user may write into; otherwise the read-only bit would make it
  // 11h.
  EXPECT_EQ(0x10, Search("/*", kAttrDirectory)["tmp"]);
}

TEST(FindLongPathTest, NoDosLengthLimits) {
  TempDir dir;
  std::string path = dir.path;
  std::string part(200, 'd');
  for (int i = 0; i < 3; ++i) {
    path += "/" + part;
    ASSERT_EQ(0, mkdir(path.c_str(), 0755));
  }
  // 244 characters, below the usual limit of 255 for one name, at the end of a path more than 600
  // characters deep.
  std::string name = std::string(240, 'n') + ".qwk";
  WriteFileBytes(path + "/" + name, "x");
  auto found = Search(path + "/*.QWK", 0);
  EXPECT_EQ(1u, found.count(name));
}

TEST(PackDosTimeTest, PacksLocalTimeAndClamps) {
  auto local = [](int y, int mo, int d, int h, int mi, int s) {
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime work out whether summer time applies, so the packed local hour is the one given
    // here in any time zone.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm));
  };
  // Seconds are halved, so 58 and 59 both pack to 29. INT64_MAX is too large for localtime_r to
  // convert; PackDosTime then goes by the sign and clamps to the upper end.
  const struct {
    int64_t when;
    uint16_t date, time;
  } kCases[] = {
      {local(2024, 3, 5, 13, 47, 58), (44 << 9) | (3 << 5) | 5, (13 << 11) | (47 << 5) | 29},
      {local(2024, 3, 5, 13, 47, 59), (44 << 9) | (3 << 5) | 5, (13 << 11) | (47 << 5) | 29},
      {local(1980, 1, 1, 0, 0, 0), (0 << 9) | (1 << 5) | 1, 0},
      {local(1979, 12, 31, 23, 59, 59), (0 << 9) | (1 << 5) | 1, 0},  // before 1980
      {-5'000'000'000LL, (0 << 9) | (1 << 5) | 1, 0},
      {local(2107, 12, 31, 23, 59, 58), (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {local(2108, 1, 1, 0, 0, 0), (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {INT64_MAX, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  for (const auto& c : kCases) {
    uint16_t date = 0, time = 0;
    PackDosTime(c.when, &date, &time);
    EXPECT_EQ(c.date, date) << c.when;
    EXPECT_EQ(c.time, time) << c.when;
  }
}

TEST(PackDosTimeTest, EntryCarriesTheModificationTime) {
  TempDir dir;
  std::string file = dir.File("f");
  WriteFileBytes(file, "");
  struct tm tm {};
  tm.tm_year = 2001 - 1900;
  tm.tm_mon = 8;
  tm.tm_mday = 9;
  tm.tm_hour = 7;
  tm.tm_min = 6;
  tm.tm_sec = 4;
  tm.tm_isdst = -1;
  // The second element is the modification time, the one a search packs; the first is the access
  // time.
  struct timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), times, 0));
  FindSearch search;
  DirEntry entry;
  ASSERT_EQ(kDosOk, FindFirst(file, 0, &search, &entry));
  EXPECT_EQ((21 << 9) | (9 << 5) | 9, entry.Date);
  EXPECT_EQ((7 << 11) | (6 << 5) | 2, entry.Time);
}

TEST(CurrentDirectoryTest, NoTrailingSlashExceptAtRoot) {
  char old_cwd[PATH_MAX];
  ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
  TempDir dir;
  char real[PATH_MAX];
  // getcwd reports a path with links resolved, so the expected text must be resolved too in case
  // the temporary directory lies behind a link.
  ASSERT_TRUE(realpath(dir.path.c_str(), real));
  ASSERT_EQ(0, chdir(real));
  EXPECT_EQ(real, CurrentDirectory());
  std::string of;
  EXPECT_EQ(kDosOk, CurrentDirectoryOf("", &of));
  EXPECT_EQ(real, of);
  ASSERT_EQ(0, chdir("/"));
  EXPECT_EQ("/", CurrentDirectory());
  EXPECT_EQ(kDosInvalidDrive, CurrentDirectoryOf("D:", &of));
  EXPECT_EQ(kDosInvalidDrive, CurrentDirectoryOf("d:*.*", &of));
  ASSERT_EQ(0, chdir(old_cwd));
}

TEST(CurrentDirectoryTest, ARemovedCurrentDirectoryIsAnError) {
  char old_cwd[PATH_MAX];
  ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
  TempDir dir;
  const std::string gone = dir.File("gone");
  ASSERT_EQ(0, mkdir(gone.c_str(), 0700));
  ASSERT_EQ(0, chdir(gone.c_str()));
  ASSERT_EQ(0, rmdir(gone.c_str()));
  std::string of = "untouched";
  // Both calls must come before the chdir back, while the current directory has no name. The
  // output text is assigned only after getcwd succeeds, so it keeps its old value.
  DosError rc = CurrentDirectoryOf("", &of);
  std::string current = CurrentDirectory();
  ASSERT_EQ(0, chdir(old_cwd));
  EXPECT_EQ(kDosPathNotFound, rc);
  EXPECT_EQ("untouched", of);
  EXPECT_EQ(".", current);  // the driver's start directory still gets a usable text
}

// Turns the outcome into a number: 0 when the deletion succeeds, else the error's code, after
// checking that the error carries the path as it was passed in.
int DeleteError(const std::string& path) {
  try {
    DeleteFile(path);
  } catch (const RunTimeError& e) {
    EXPECT_EQ(path, e.File);
    return e.Code;
  }
  return 0;
}

TEST(DeleteFileTest, DeletesAndRefusesAsDos) {
  TempDir dir;
  // unlink asks for write permission on the directory, not on the file. With this mode the system
  // itself would let the ordinary user remove "ro", so the refusal below comes from DeleteFile's
  // own access test.
  chmod(dir.path.c_str(), 0777);
  WriteFileBytes(dir.File("plain"), "x");
  WriteFileBytes(dir.File("ro"), "keep");
  chmod(dir.File("ro").c_str(), 0444);
  WriteFileBytes(dir.File("mine"), "x");
  chmod(dir.File("mine").c_str(), 0666);
  mkdir(dir.File("sub").c_str(), 0755);
  // access follows links and would report the target as read-only; DeleteFile skips that test for
  // a link, so this one can go.
  symlink(dir.File("ro").c_str(), dir.File("link").c_str());
  EXPECT_TRUE(RunAsOrdinaryUser([&] {
    EXPECT_EQ(kErrAccessDenied, DeleteError(dir.File("ro")));  // read-only: DOS refuses
    EXPECT_EQ("keep", ReadFileBytes(dir.File("ro")));
    EXPECT_EQ(0, DeleteError(dir.File("mine")));
    EXPECT_EQ(kErrFileNotFound, DeleteError(dir.File("mine")));
    EXPECT_EQ(kErrAccessDenied, DeleteError(dir.File("sub")));
    // "plain" is a regular file, so the path fails with ENOTDIR rather than ENOENT and gives a
    // different code from a missing file.
    EXPECT_EQ(kErrPathNotFound, DeleteError(dir.File("plain/x")));
    EXPECT_EQ(0, DeleteError(dir.File("link")));  // the link goes, its target stays
    EXPECT_EQ("keep", ReadFileBytes(dir.File("ro")));
  }));
}

}  // namespace
