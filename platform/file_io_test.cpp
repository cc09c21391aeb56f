#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "platform/run_time_error.h"
#include "platform/signals.h"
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

// An output directory and, beside it, the work directory that holds the journal.
struct AppendDirs {
  TempDir dir;
  std::string out = dir.File("out");
  std::string work = dir.File("work");
  std::string journal = dir.File("work/.journal");
  AppendDirs() {
    for (const std::string& sub : {out, work}) {
      mkdir(sub.c_str(), 0777);
      chmod(sub.c_str(), 0777);  // reachable for "nobody"
    }
    chmod(dir.path.c_str(), 0755);
  }
  std::string Out(const std::string& name) const { return out + "/" + name; }
  bool JournalLeft() const { return std::filesystem::exists(journal); }
};

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(AppendingFileTest, CreatesANewFileOnCommit) {
  AppendDirs d;
  std::string path = d.Out("BBS.001");
  mode_t mask = umask(022);
  {
    AppendingFile out(path, d.journal);
    EXPECT_EQ(0u, out.Size());
    EXPECT_EQ("", out.ReadTail(128));
    out.Begin(0);
    EXPECT_TRUE(d.JournalLeft());
    out.Write("hello ");
    out.Write(Pattern(100'000));
    out.Commit();
    EXPECT_FALSE(d.JournalLeft());
  }
  umask(mask);
  EXPECT_EQ("hello " + Pattern(100'000), ReadFileBytes(path));
  EXPECT_EQ(0644, ModeOf(path));
  EXPECT_EQ(std::set<std::string>{"BBS.001"}, Names(d.out));
}

// In place: the inode, a hard link, the owner and the mode stay; only the cut end is replaced.
TEST(AppendingFileTest, AppendsInPlace) {
  AppendDirs d;
  std::string path = d.Out("out");
  std::string old = Pattern(150'000) + "\x1a\x1a";
  WriteFileBytes(path, old);
  chmod(path.c_str(), 0640);
  ASSERT_EQ(0, link(path.c_str(), d.Out("hard").c_str()));
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));  // another user's file
  }
  ino_t inode = InodeOf(path);
  std::string big = Pattern(70'000);
  {
    AppendingFile out(path, d.journal);
    EXPECT_EQ(old.size(), out.Size());
    EXPECT_EQ("\x1a\x1a", out.ReadTail(2));
    EXPECT_EQ(old, out.ReadTail(1'000'000));  // more than there is: all of it
    out.Begin(2);
    for (int i = 0; i < 1000; ++i) out.Write("ab");
    out.Write(big);  // larger than a block, after buffered bytes
    out.Write("z");
    out.Commit();
  }
  std::string expected = old.substr(0, old.size() - 2);
  for (int i = 0; i < 1000; ++i) expected += "ab";
  expected += big + "z";
  EXPECT_EQ(expected, ReadFileBytes(path));
  EXPECT_EQ(expected, ReadFileBytes(d.Out("hard")));
  EXPECT_EQ(inode, InodeOf(path));
  EXPECT_EQ(0640, ModeOf(path));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  if (root) {
    EXPECT_EQ(65534u, st.st_uid);
  }
  EXPECT_EQ((std::set<std::string>{"hard", "out"}), Names(d.out));
  EXPECT_FALSE(d.JournalLeft());
}

TEST(AppendingFileTest, WithoutCommitTheFileIsPutBack) {
  AppendDirs d;
  std::string path = d.Out("out");
  std::string old = Pattern(5000);
  WriteFileBytes(path, old);
  {
    AppendingFile out(path, d.journal);  // never begun: never touched
  }
  {
    AppendingFile out(path, d.journal);
    out.Begin(10);
    out.Write(Pattern(300'000));
    EXPECT_NE(old, ReadFileBytes(path));
  }
  EXPECT_EQ(old, ReadFileBytes(path));
  {
    AppendingFile out(d.Out("new"), d.journal);
    out.Begin(0);
    out.Write(Pattern(300'000));
  }
  EXPECT_EQ(std::set<std::string>{"out"}, Names(d.out));  // the file the pass created goes
  EXPECT_FALSE(d.JournalLeft());
}

// A limit above the file, one below the bytes the pass keeps, one between them and the file's end
// marks: the pass fails with 101, and the file, end marks and all, is as it was.
TEST(AppendingFileTest, WriteErrorUnderTheFileSizeLimit) {
  const std::string old = Pattern(3000) + std::string(100, '\x1a');
  const struct {
    uint64_t limit;
    const char* what;
  } kCases[] = {{200'000, "above the file"}, {2000, "below the kept bytes"}, {3050, "among the end marks"}};
  for (const auto& c : kCases) {
    AppendDirs d;
    std::string path = d.Out("out");
    WriteFileBytes(path, old);
    std::string file;
    {
      FileSizeLimit limit(c.limit);
      EXPECT_EQ(kErrWriteFault, RunTimeErrorOf([&] {
                  AppendingFile out(path, d.journal);
                  out.Begin(100);
                  for (int i = 0; i < 10; ++i) out.Write(Pattern(50'000));
                  out.Commit();
                }, &file)) << c.what;
    }
    EXPECT_EQ(path, file);
    EXPECT_TRUE(old == ReadFileBytes(path)) << c.what;
    EXPECT_EQ(std::set<std::string>{"out"}, Names(d.out));
    EXPECT_FALSE(d.JournalLeft()) << c.what;
  }
}

// A pass that writes less than it cut leaves no end mark behind.
TEST(AppendingFileTest, CutBytesThatThePassDidNotWriteOverGo) {
  AppendDirs d;
  std::string path = d.Out("out");
  WriteFileBytes(path, "old\x1a\x1a\x1a\x1a");
  for (std::string text : {"", "+a", "+new text"}) {
    WriteFileBytes(path, "old\x1a\x1a\x1a\x1a");
    AppendingFile out(path, d.journal);
    out.Begin(4);
    out.Write(text);
    out.Commit();
    EXPECT_EQ("old" + text, ReadFileBytes(path));
  }
}

TEST(AppendingFileTest, OpenErrors) {
  AppendDirs d;
  WriteFileBytes(d.Out("ro"), "keep");
  chmod(d.Out("ro").c_str(), 0444);
  mkdir(d.Out("sub").c_str(), 0755);
  mkdir(d.Out("closed").c_str(), 0755);
  WriteFileBytes(d.Out("closed/there"), "old");
  chmod(d.Out("closed/there").c_str(), 0666);
  chmod(d.Out("closed").c_str(), 0555);
  mkfifo(d.Out("fifo").c_str(), 0666);
  EXPECT_EQ(kErrPathNotFound, RunTimeErrorOf([&] { AppendingFile f(d.Out("none/out"), d.journal); }));
  EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { AppendingFile f(d.Out("sub"), d.journal); }));
  EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { AppendingFile f(d.Out("fifo"), d.journal); }));  // no hang
  EXPECT_TRUE(RunAsOrdinaryUser([&] {
    EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { AppendingFile f(d.Out("ro"), d.journal); }));
    EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { AppendingFile f(d.Out("closed/out"), d.journal); }));
    // Appending needs no write permission on the directory.
    AppendingFile f(d.Out("closed/there"), d.journal);
    f.Begin(0);
    f.Write("+new");
    f.Commit();
  }));
  chmod(d.Out("closed").c_str(), 0755);
  EXPECT_EQ("keep", ReadFileBytes(d.Out("ro")));
  EXPECT_EQ("old+new", ReadFileBytes(d.Out("closed/there")));
  EXPECT_EQ((std::set<std::string>{"closed", "fifo", "ro", "sub"}), Names(d.out));
}

TEST(AppendingFileTest, ALinkIsFollowedAndStays) {
  AppendDirs d;
  mkdir(d.Out("real").c_str(), 0755);
  WriteFileBytes(d.Out("real/out"), "old");
  symlink("real/out", d.Out("link").c_str());
  symlink("real/new", d.Out("dangling").c_str());
  for (const char* name : {"link", "dangling"}) {
    AppendingFile out(d.Out(name), d.journal);
    out.Begin(0);
    out.Write("+new");
    out.Commit();
  }
  EXPECT_EQ("old+new", ReadFileBytes(d.Out("real/out")));
  EXPECT_EQ("+new", ReadFileBytes(d.Out("real/new")));
  EXPECT_TRUE(std::filesystem::is_symlink(d.Out("link")));
  EXPECT_TRUE(std::filesystem::is_symlink(d.Out("dangling")));
}

// A pass that fails takes away the file it made where a dangling link (or a chain of them)
// points; the links stay, and a file that was there stays too.
TEST(AppendingFileTest, AFailedPassRemovesTheFileItMadeThroughADanglingLink) {
  AppendDirs d;
  mkdir(d.Out("real").c_str(), 0755);
  symlink("real/new", d.Out("dangling").c_str());
  symlink("dangling", d.Out("chain").c_str());
  symlink(d.Out("real/absolute").c_str(), d.Out("absolute").c_str());
  for (const char* name : {"dangling", "chain", "absolute"}) {
    {
      AppendingFile out(d.Out(name), d.journal);
      out.Begin(0);
      out.Write("+new");
    }
    EXPECT_TRUE(Names(d.Out("real")).empty()) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(d.Out(name))) << name;
    EXPECT_FALSE(d.JournalLeft());
  }
  EXPECT_EQ((std::set<std::string>{"absolute", "chain", "dangling", "real"}), Names(d.out));
}

// Runs `pass` in a child process, which ends by the signal it raises (or exits with 0).
int InChild(const std::function<void()>& pass) {
  pid_t child = fork();
  if (child == 0) {
    pass();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// Two passes on one file take turns: the second waits for the first's lock and then finds the file
// as the first left it, even when the first removed the file it had created.
TEST(AppendingFileTest, PassesOnOneFileTakeTurns) {
  AppendDirs d;
  mkdir(d.dir.File("work2").c_str(), 0777);
  std::string path = d.Out("out");
  auto second_pass = [&] {
    AppendingFile out(path, d.dir.File("work2/.journal"));
    out.Begin(0);
    out.Write("B");
    out.Commit();
  };
  for (bool first_commits : {true, false}) {
    SCOPED_TRACE(first_commits);
    std::filesystem::remove(path);
    auto first = std::make_unique<AppendingFile>(path, d.journal);
    pid_t child = fork();
    if (child == 0) {
      close_range(3, ~0U, 0);  // the first pass's descriptor, whose lock it would share
      second_pass();
      _exit(0);
    }
    first->Begin(0);
    first->Write("A");
    if (first_commits) first->Commit();
    first.reset();
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(first_commits ? "AB" : "B", ReadFileBytes(path));
  }
}

// SIGKILL in the middle of a pass leaves the old text and a prefix of the new one, and the journal,
// which the next run uses to put the file back; SIGTERM puts it back at once.
TEST(AppendingFileTest, AnInterruptedPassIsPutBack) {
  AppendDirs d;
  std::string path = d.Out("out");
  const std::string old = "before\x1a\x1a";
  auto killed_pass = [&](const std::string& file, int signal) {
    return InChild([&] {
      SignalGuard signals;
      AppendingFile out(file, d.journal);
      out.Begin(2);
      out.Write(Pattern(200'000));
      raise(signal);
    });
  };
  WriteFileBytes(path, old);
  int status = killed_pass(path, SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ("before" + Pattern(200'000), ReadFileBytes(path));
  ASSERT_TRUE(d.JournalLeft());
  RecoveryResult recovery = RecoverAppend(d.journal);
  EXPECT_EQ(Recovery::kPutBack, recovery.Outcome);
  EXPECT_EQ(path, recovery.Path);
  EXPECT_EQ(old, ReadFileBytes(path));
  EXPECT_FALSE(d.JournalLeft());
  EXPECT_EQ(Recovery::kNone, RecoverAppend(d.journal).Outcome);

  for (int signal : {SIGTERM, SIGHUP}) {
    status = killed_pass(path, signal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status;
    EXPECT_EQ(old, ReadFileBytes(path));
    EXPECT_FALSE(d.JournalLeft());
  }

  // A file the killed pass created is removed.
  killed_pass(d.Out("new"), SIGKILL);
  EXPECT_EQ(Recovery::kPutBack, RecoverAppend(d.journal).Outcome);
  EXPECT_EQ(std::set<std::string>{"out"}, Names(d.out));

  // A file replaced or cut since is left alone, and so is one whose journal was never complete.
  auto replaced = [&] {
    WriteFileBytes(d.Out("another"), "another file");
    std::filesystem::rename(d.Out("another"), path);
  };
  auto cut = [&] { WriteFileBytes(path, "bef"); };
  for (const auto& change : std::vector<std::function<void()>>{replaced, cut}) {
    WriteFileBytes(path, old);
    killed_pass(path, SIGKILL);
    change();
    std::string now = ReadFileBytes(path);
    EXPECT_EQ(Recovery::kChanged, RecoverAppend(d.journal).Outcome);
    EXPECT_EQ(now, ReadFileBytes(path));
    EXPECT_FALSE(d.JournalLeft());
  }
  WriteFileBytes(path, old);
  killed_pass(path, SIGKILL);
  std::string journal = ReadFileBytes(d.journal);
  WriteFileBytes(d.journal, journal.substr(0, journal.size() - 5));
  std::string now = ReadFileBytes(path);
  EXPECT_EQ(Recovery::kNone, RecoverAppend(d.journal).Outcome);
  EXPECT_EQ(now, ReadFileBytes(path));
  EXPECT_FALSE(d.JournalLeft());
}

// A pass killed in one work directory is put back by the next pass on the file, from whichever
// work directory, before that one appends; the journal the killed pass left in its own directory
// then finds its pass dealt with and leaves the file, with the other pass's text, alone.
TEST(AppendingFileTest, AKilledPassIsPutBackByTheNextPassFromAnyWorkDirectory) {
  AppendDirs d;
  {
    WriteFileBytes(d.Out("probe"), "");
    if (setxattr(d.Out("probe").c_str(), "user.qwkx.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
      GTEST_SKIP() << "no extended attributes here: only the killed pass's directory recovers";
  }
  mkdir(d.dir.File("work2").c_str(), 0777);
  const std::string path = d.Out("out");
  for (bool created : {false, true}) {
    SCOPED_TRACE(created ? "the killed pass created the file" : "the file was there");
    std::filesystem::remove(path);
    if (!created) WriteFileBytes(path, "before\x1a");
    int status = InChild([&] {
      AppendingFile out(path, d.journal);
      out.Begin(created ? 0 : 1);
      out.Write(Pattern(100'000));
      raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::string left_journal = ReadFileBytes(d.journal);
    {
      AppendingFile other(path, d.dir.File("work2/.journal"));
      EXPECT_EQ(Recovery::kPutBack, other.RecoveredBefore().Outcome);
      EXPECT_EQ(path, other.RecoveredBefore().Path);
      EXPECT_EQ(created ? 0u : 7u, other.Size());
      other.Begin(0);
      other.Write("B");
      other.Commit();
    }
    const std::string want = created ? "B" : "before\x1a" "B";
    EXPECT_EQ(want, ReadFileBytes(path));
    EXPECT_FALSE(d.JournalLeft()) << "the put back pass's journal is removed";
    // Its own directory's run may still find it (a journal it could not remove, or one a crash
    // brought back): the file is no longer marked by that pass (or, where the killed pass had
    // created it, is another file now), so it stays as it is.
    WriteFileBytes(d.journal, left_journal);
    EXPECT_EQ(created ? Recovery::kChanged : Recovery::kNone, RecoverAppend(d.journal).Outcome);
    EXPECT_EQ(want, ReadFileBytes(path));
    EXPECT_FALSE(d.JournalLeft());
  }
}

TEST(LockDirectoryTest, OneHolderAtATime) {
  TempDir dir;
  bool busy = true;
  UniqueFd held = LockDirectory(dir.path, 0, &busy);
  EXPECT_TRUE(held.IsOpen());
  EXPECT_FALSE(busy);
  int status = InChild([&] {
    bool child_busy = false;
    UniqueFd again = LockDirectory(dir.path, 0, &child_busy);
    _exit(!again.IsOpen() && child_busy ? 0 : 1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  held.Close();
  UniqueFd after = LockDirectory(dir.path, 0, &busy);
  EXPECT_TRUE(after.IsOpen());
  UniqueFd missing = LockDirectory(dir.File("none"), -1, &busy);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(busy);
}

TEST(LockDirectoryTest, WaitsForTheHolderAtMostAsLongAsAsked) {
  TempDir dir;
  bool busy = false;
  UniqueFd held = LockDirectory(dir.path, 0, &busy);
  ASSERT_TRUE(held.IsOpen());
  // A child that waits 300 ms for a lock held throughout gives up, and not before.
  int status = InChild([&] {
    bool child_busy = false;
    auto start = std::chrono::steady_clock::now();
    UniqueFd again = LockDirectory(dir.path, 300, &child_busy);
    auto waited = std::chrono::steady_clock::now() - start;
    _exit(!again.IsOpen() && child_busy && waited >= std::chrono::milliseconds(300) ? 0 : 1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A child that holds it for 200 ms: a wait for ever gets it when the child ends.
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  held.Close();
  pid_t holder = fork();
  if (holder == 0) {
    bool child_busy = false;
    UniqueFd child_held = LockDirectory(dir.path, 0, &child_busy);
    char byte = child_held.IsOpen() ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    usleep(200'000);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  ASSERT_EQ('y', byte);
  UniqueFd waited = LockDirectory(dir.path, -1, &busy);
  EXPECT_TRUE(waited.IsOpen());
  EXPECT_FALSE(busy);
  waitpid(holder, &status, 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
