#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/run_time_error.h"
#include "tests/support/process_helpers.h"
#include "tests/support/run_time_error_of.h"
#include "tests/support/temp_dir.h"

namespace {

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

int ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(InputFileTest, OpenErrorsNameTheFile) {
  TempDir dir;
  mkfifo(dir.File("fifo").c_str(), 0644);
  std::string file;
  EXPECT_EQ(kErrFileNotFound, RunTimeErrorOf([&] { InputFile f(dir.File("none")); }, &file));
  EXPECT_EQ(dir.File("none"), file);
  EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { InputFile f(dir.path); }));
  EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { InputFile f(dir.File("fifo")); }));  // no hang
  EXPECT_EQ(kErrPathNotFound, RunTimeErrorOf([&] { InputFile f(dir.File("none/x")); }));
}

TEST(InputFileTest, ReadAtIsExact) {
  TempDir dir;
  WriteFileBytes(dir.File("f"), "0123456789");
  InputFile f(dir.File("f"));
  EXPECT_EQ(10u, f.Size());
  char buffer[4];
  f.ReadAt(6, buffer, 4);
  EXPECT_EQ("6789", std::string(buffer, 4));
  std::string file;
  EXPECT_EQ(kErrReadPastEnd, RunTimeErrorOf([&] { f.ReadAt(7, buffer, 4); }, &file));
  EXPECT_EQ(dir.File("f"), file);
  EXPECT_EQ(kErrReadPastEnd, RunTimeErrorOf([&] { f.ReadAt(100, buffer, 1); }));
  f.ReadAt(10, buffer, 0);
  EXPECT_EQ('0', f.ReadByte());  // ReadAt leaves the sequential position alone
}

TEST(InputFileTest, SequentialReadsReturnWhatIsThere) {
  TempDir dir;
  std::string bytes = Pattern(200'000);  // several buffer fills
  bytes[70'000] = 26;
  WriteFileBytes(dir.File("f"), bytes);
  InputFile f(dir.File("f"));
  std::string got;
  char chunk[9999];
  for (size_t n; (n = f.Read(chunk, sizeof chunk)) > 0;) got.append(chunk, n);
  EXPECT_EQ(bytes, got);
  EXPECT_EQ(0u, f.Read(chunk, sizeof chunk));

  InputFile g(dir.File("f"));
  std::string by_byte;
  for (int c; (c = g.ReadByte()) >= 0;) by_byte += static_cast<char>(c);
  EXPECT_EQ(bytes, by_byte);
  EXPECT_EQ(-1, g.ReadByte());
}

TEST(ReplacingFileTest, CreatesANewFileOnCommit) {
  TempDir dir;
  std::string path = dir.File("BBS.001");
  mode_t mask = umask(022);
  {
    ReplacingFile out(path, 12345);  // nothing to keep
    out.Write("hello ");
    out.Write(Pattern(100'000));
    EXPECT_FALSE(std::filesystem::exists(path));
    out.Commit();
  }
  umask(mask);
  EXPECT_EQ("hello " + Pattern(100'000), ReadFileBytes(path));
  EXPECT_EQ(0644, ModeOf(path));
  EXPECT_EQ(std::set<std::string>{"BBS.001"}, Names(dir.path));
}

TEST(ReplacingFileTest, KeepsTheStartAndThePermissions) {
  TempDir dir;
  std::string path = dir.File("out");
  std::string old = Pattern(150'000);
  WriteFileBytes(path, old);
  chmod(path.c_str(), 0640);
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));  // another user's file
  }
  std::string big = Pattern(70'000);
  {
    ReplacingFile out(path, 100'001);
    for (int i = 0; i < 1000; ++i) out.Write("ab");
    out.Write(big);  // larger than a block, after buffered bytes
    out.Write("z");
    out.Commit();
  }
  std::string expected = old.substr(0, 100'001);
  for (int i = 0; i < 1000; ++i) expected += "ab";
  EXPECT_EQ(expected + big + "z", ReadFileBytes(path));
  EXPECT_EQ(0640, ModeOf(path));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  if (root) {
    EXPECT_EQ(65534u, st.st_uid);
  }
  {
    ReplacingFile out(path, 1'000'000);  // more than there is: all of it
    out.Write("!");
    out.Commit();
  }
  EXPECT_EQ(expected + big + "z!", ReadFileBytes(path));
  EXPECT_EQ(std::set<std::string>{"out"}, Names(dir.path));
}

TEST(ReplacingFileTest, WithoutCommitTheOldFileStays) {
  TempDir dir;
  std::string path = dir.File("out");
  std::string old = Pattern(5000);
  WriteFileBytes(path, old);
  {
    ReplacingFile out(path, 10);
    out.Write(Pattern(300'000));
    EXPECT_TRUE(std::filesystem::exists(out.temporary_path()));
  }
  EXPECT_EQ(old, ReadFileBytes(path));
  EXPECT_EQ(std::set<std::string>{"out"}, Names(dir.path));
  {
    ReplacingFile out(dir.File("new"), 0);
    out.Write("x");
  }
  EXPECT_EQ(std::set<std::string>{"out"}, Names(dir.path));
}

TEST(ReplacingFileTest, WriteErrorUnderTheFileSizeLimit) {
  TempDir dir;
  std::string path = dir.File("out");
  std::string old = Pattern(3000);
  WriteFileBytes(path, old);
  std::string file;
  {
    FileSizeLimit limit(200'000);
    EXPECT_EQ(kErrWriteFault, RunTimeErrorOf([&] {
                ReplacingFile out(path, 3000);
                for (int i = 0; i < 10; ++i) out.Write(Pattern(50'000));
                out.Commit();
              }, &file));
    // The kept start alone is already past the limit.
    EXPECT_EQ(kErrWriteFault, RunTimeErrorOf([&] {
                WriteFileBytes(dir.File("big"), "");
                truncate(dir.File("big").c_str(), 150'000);
                ReplacingFile out(dir.File("big"), 150'000);
                out.Write(Pattern(60'000));
                out.Commit();
              }));
  }
  EXPECT_EQ(path, file);
  EXPECT_EQ(old, ReadFileBytes(path));
  EXPECT_EQ((std::set<std::string>{"big", "out"}), Names(dir.path));
}

TEST(ReplacingFileTest, OpenErrors) {
  TempDir dir;
  chmod(dir.path.c_str(), 0777);
  WriteFileBytes(dir.File("ro"), "keep");
  chmod(dir.File("ro").c_str(), 0444);
  mkdir(dir.File("sub").c_str(), 0755);
  mkdir(dir.File("closed").c_str(), 0755);
  EXPECT_EQ(kErrPathNotFound, RunTimeErrorOf([&] { ReplacingFile f(dir.File("none/out"), 0); }));
  EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { ReplacingFile f(dir.File("sub"), 0); }));
  EXPECT_TRUE(RunAsOrdinaryUser([&] {
    EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { ReplacingFile f(dir.File("ro"), 0); }));
    EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { ReplacingFile f(dir.File("closed/out"), 0); }));
  }));
  EXPECT_EQ("keep", ReadFileBytes(dir.File("ro")));
  EXPECT_EQ((std::set<std::string>{"closed", "ro", "sub"}), Names(dir.path));
}

TEST(ReplacingFileTest, ALinkIsFollowedAndStays) {
  TempDir dir;
  mkdir(dir.File("real").c_str(), 0755);
  WriteFileBytes(dir.File("real/out"), "old");
  symlink("real/out", dir.File("link").c_str());
  {
    ReplacingFile out(dir.File("link"), 3);
    out.Write("+new");
    out.Commit();
  }
  EXPECT_EQ("old+new", ReadFileBytes(dir.File("real/out")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link")));
}

TEST(ReplacingFileTest, AKilledRunLeavesTheOldFileAndAStaleTemporary) {
  TempDir dir;
  std::string path = dir.File("out");
  WriteFileBytes(path, "before");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReplacingFile out(path, 6);
    out.Write(Pattern(200'000));
    kill(getpid(), SIGKILL);
  }
  int status;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ("before", ReadFileBytes(path));
  EXPECT_EQ(2u, Names(dir.path).size());

  WriteFileBytes(dir.File(".x.qwkx-tmp-abc123"), "");  // stale, of another file
  WriteFileBytes(dir.File("x.qwkx-tmp-abc123"), "");   // not ours: no leading dot
  WriteFileBytes(dir.File(".x.qwkx-tmp-abc"), "");     // not ours: short suffix
  mkdir(dir.File(".d.qwkx-tmp-abcdef").c_str(), 0755);  // not a file
  ReplacingFile live(dir.File("other"), 0);
  live.Write("in progress");
  RemoveStaleTemporaries(dir.path);
  std::string live_name = std::filesystem::path(live.temporary_path()).filename();
  EXPECT_EQ((std::set<std::string>{"out", "x.qwkx-tmp-abc123", ".x.qwkx-tmp-abc",
                                   ".d.qwkx-tmp-abcdef", live_name}),
            Names(dir.path));
  live.Commit();
  EXPECT_EQ("in progress", ReadFileBytes(dir.File("other")));
  RemoveStaleTemporaries(dir.File("missing"));  // no error
}

TEST(ReplacingFileTest, LongNamesGetAShortenedTemporary) {
  TempDir dir;
  std::string path = dir.File(std::string(250, 'n'));
  ReplacingFile out(path, 0);
  out.Write("x");
  out.Commit();
  EXPECT_EQ("x", ReadFileBytes(path));
}

}  // namespace
