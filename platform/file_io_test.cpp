#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sqlite3.h>
#include <sys/stat.h>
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

// The names in `dir` but the ledger's own files.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (!e.path().filename().string().starts_with(kLedgerName)) names.insert(e.path().filename());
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
  // A run's passes into `out`, with its journal in `work`.
  std::unique_ptr<OutputRun> Run(const std::string& journal_path = "") const {
    return std::make_unique<OutputRun>(out + "/", journal_path.empty() ? journal : journal_path);
  }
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
    auto run = d.Run();
    AppendingFile out(run.get(), "BBS.001");
    EXPECT_EQ(0u, out.Size());
    EXPECT_EQ("", out.ReadTail(128));
    out.Begin(0);
    EXPECT_TRUE(d.JournalLeft());
    out.Write("hello ");
    out.Write(Pattern(100'000));
    out.Commit();
    EXPECT_TRUE(d.JournalLeft()) << "the run's journal stays until the run is durable";
    run->Finish();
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
    auto run = d.Run();
    AppendingFile out(run.get(), "out");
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
  auto run = d.Run();
  {
    AppendingFile out(run.get(), "out");  // never begun: never touched
  }
  {
    AppendingFile out(run.get(), "out");
    out.Begin(10);
    EXPECT_TRUE(out.Admit(IdentityOfText("one")));
    out.Write(Pattern(300'000));
    EXPECT_NE(old, ReadFileBytes(path));
  }
  EXPECT_EQ(old, ReadFileBytes(path));
  {
    AppendingFile out(run.get(), "new");
    out.Begin(0);
    out.Write(Pattern(300'000));
  }
  EXPECT_EQ(std::set<std::string>{"out"}, Names(d.out));  // the file the pass created goes
  EXPECT_EQ(0u, run->ledger().MessageCount("out")) << "a pass taken back leaves no message";
  EXPECT_TRUE(run->ledger().OpenPasses("out").empty());
  run->Finish();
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
    auto run = d.Run();
    run->ledger();  // made before the limit
    {
      FileSizeLimit limit(c.limit);
      EXPECT_EQ(kErrWriteFault, RunTimeErrorOf([&] {
                  AppendingFile out(run.get(), "out");
                  out.Begin(100);
                  for (int i = 0; i < 10; ++i) out.Write(Pattern(50'000));
                  out.Commit();
                }, &file)) << c.what;
    }
    // Under a limit below the ledger's size it is the ledger that cannot be written.
    EXPECT_TRUE(file == path || file == d.Out(kLedgerName)) << file;
    EXPECT_TRUE(old == ReadFileBytes(path)) << c.what;
    EXPECT_EQ(std::set<std::string>{"out"}, Names(d.out));
    EXPECT_TRUE(run->ledger().OpenPasses("out").empty()) << c.what;
  }
}

// A pass that writes less than it cut leaves no end mark behind.
TEST(AppendingFileTest, CutBytesThatThePassDidNotWriteOverGo) {
  AppendDirs d;
  std::string path = d.Out("out");
  auto run = d.Run();
  for (std::string text : {"", "+a", "+new text"}) {
    WriteFileBytes(path, "old\x1a\x1a\x1a\x1a");
    AppendingFile out(run.get(), "out");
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
  auto run = d.Run();
  EXPECT_EQ(kErrPathNotFound, RunTimeErrorOf([&] { AppendingFile f(run.get(), "none/out"); }));
  EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { AppendingFile f(run.get(), "sub"); }));
  EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { AppendingFile f(run.get(), "fifo"); }));  // no hang
  run->ledger();
  for (const char* name : {kLedgerName, "/.qwkx-ledger.sqlite-wal", "/.qwkx-ledger.sqlite-shm"})
    chmod((d.out + (name[0] == '/' ? name : std::string("/") + name)).c_str(), 0666);
  run.reset();
  EXPECT_TRUE(RunAsOrdinaryUser([&] {
    auto user_run = d.Run(d.dir.File("work/.journal-nobody"));
    EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { AppendingFile f(user_run.get(), "ro"); }));
    EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { AppendingFile f(user_run.get(), "closed/out"); }));
    // Appending needs no write permission on the directory.
    AppendingFile f(user_run.get(), "closed/there");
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
  auto run = d.Run();
  for (const char* name : {"link", "dangling"}) {
    AppendingFile out(run.get(), name);
    out.Begin(0);
    out.Write("+new");
    out.Commit();
  }
  EXPECT_EQ("old+new", ReadFileBytes(d.Out("real/out")));
  EXPECT_EQ("+new", ReadFileBytes(d.Out("real/new")));
  EXPECT_TRUE(std::filesystem::is_symlink(d.Out("link")));
  EXPECT_TRUE(std::filesystem::is_symlink(d.Out("dangling")));
}

// The ledger decides what a pass writes: a message an earlier pass (of this run or another) gave
// the file is not admitted again, one listed twice in the same pass is; `again` admits all; a
// pass taken back forgets its messages but not the earlier ones.
TEST(AppendingFileTest, TheLedgerAdmitsEachMessageOncePerFile) {
  AppendDirs d;
  const MessageIdentity a = IdentityOfText("a"), b = IdentityOfText("b"), c = IdentityOfMessageId("a");
  auto pass = [&](OutputRun* run, const std::string& name, std::vector<MessageIdentity> ids,
                  bool commit = true, bool again = false) {
    std::string admitted;
    AppendingFile out(run, name);
    out.Begin(0);
    for (const MessageIdentity& id : ids) admitted += out.Admit(id, again) ? "+" : "-";
    if (commit) out.Commit();
    return admitted;
  };
  auto run = d.Run();
  EXPECT_EQ("+++", pass(run.get(), "one", {a, a, c}));  // a text and a Message-ID never meet
  EXPECT_EQ("-+-", pass(run.get(), "one", {a, b, c}));
  EXPECT_EQ("++", pass(run.get(), "two", {a, b}));       // another file has its own
  EXPECT_EQ("++", pass(run.get(), "one", {a, b}, true, true));
  run->Finish();
  auto second_run = d.Run();
  const MessageIdentity e = IdentityOfText("e");
  EXPECT_EQ("-+", pass(second_run.get(), "one", {b, e}, false));
  EXPECT_EQ("-+", pass(second_run.get(), "one", {b, e}));
  EXPECT_EQ(4u, second_run->ledger().MessageCount("one"));
  EXPECT_EQ(2u, second_run->ledger().MessageCount("two"));
}

// A pass that fails takes away the file it made where a dangling link (or a chain of them)
// points; the links stay, and a file that was there stays too.
TEST(AppendingFileTest, AFailedPassRemovesTheFileItMadeThroughADanglingLink) {
  AppendDirs d;
  mkdir(d.Out("real").c_str(), 0755);
  symlink("real/new", d.Out("dangling").c_str());
  symlink("dangling", d.Out("chain").c_str());
  symlink(d.Out("real/absolute").c_str(), d.Out("absolute").c_str());
  auto run = d.Run();
  for (const char* name : {"dangling", "chain", "absolute"}) {
    {
      AppendingFile out(run.get(), name);
      out.Begin(0);
      out.Write("+new");
    }
    EXPECT_TRUE(Names(d.Out("real")).empty()) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(d.Out(name))) << name;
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
    auto run = d.Run(d.dir.File("work2/.journal"));
    AppendingFile out(run.get(), "out");
    out.Begin(0);
    out.Write("B");
    out.Commit();
  };
  for (bool first_commits : {true, false}) {
    SCOPED_TRACE(first_commits);
    std::filesystem::remove(path);
    // The child starts before the ledger is open: an SQLite connection must not cross a fork.
    int go[2];
    ASSERT_EQ(0, pipe(go));
    pid_t child = fork();
    if (child == 0) {
      char byte;
      close(go[1]);
      if (read(go[0], &byte, 1) != 1) _exit(1);
      close_range(3, ~0U, 0);
      second_pass();
      _exit(0);
    }
    close(go[0]);
    auto run = d.Run();
    auto first = std::make_unique<AppendingFile>(run.get(), "out");
    ASSERT_EQ(1, write(go[1], "x", 1));  // the child now waits for the lock
    close(go[1]);
    usleep(50'000);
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

// A run told that its next pass is its last syncs that pass's file as it commits; should it make
// more passes after all (on the same file or another), each still stands once the run finishes,
// and a pass taken back after another's sync began is put back.
TEST(AppendingFileTest, ARunWhoseNextPassIsLastStillFinishesEveryPass) {
  struct Case {
    const char* what;
    std::vector<const char*> passes;  // the files, in turn
    bool last_taken_back = false;
  } cases[] = {
      {"one pass", {"A.1"}},
      {"two passes on one file", {"A.1", "A.1"}},
      {"two files", {"A.1", "A.2"}},
      {"the second taken back", {"A.1", "A.2"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppendDirs d;
    std::map<std::string, std::string> expected;
    {
      auto run = d.Run();
      run->NextPassIsLast();
      for (size_t i = 0; i < c.passes.size(); ++i) {
        const std::string text = "pass " + std::to_string(i) + "\n";
        AppendingFile out(run.get(), c.passes[i]);
        out.Begin(0);
        out.Write(text);
        if (c.last_taken_back && i + 1 == c.passes.size()) continue;
        out.Commit();
        expected[c.passes[i]] += text;
      }
      run->Finish();
      EXPECT_FALSE(d.JournalLeft());
      EXPECT_TRUE(run->ledger().OpenPassesOfRun(run->Id()).empty());
    }
    for (const char* name : {"A.1", "A.2"}) {
      if (expected.contains(name)) {
        EXPECT_EQ(expected[name], ReadFileBytes(d.Out(name))) << name;
      } else {
        EXPECT_FALSE(std::filesystem::exists(d.Out(name))) << name;
      }
    }
  }
}

// SIGKILL in the middle of a pass leaves the old text and a prefix of the new one, the pass open
// in the ledger and the run's journal, which the next run uses to put the file back; SIGTERM puts
// it back at once. A pass killed after its commit stands.
TEST(AppendingFileTest, AnInterruptedPassIsPutBack) {
  AppendDirs d;
  chmod(d.work.c_str(), 0700);  // a journal is acted on only in a directory of the user's own
  std::string path = d.Out("out");
  const std::string old = "before\x1a\x1a";
  auto killed_pass = [&](const std::string& file, int signal, bool commit = false) {
    return InChild([&] {
      SignalGuard signals;
      auto run = d.Run();
      AppendingFile out(run.get(), file);
      out.Begin(2);
      out.Admit(IdentityOfText("the message"));
      out.Write(Pattern(200'000));
      if (commit) out.Commit();
      raise(signal);
    });
  };
  auto open_passes = [&] { return Ledger(d.out + "/").OpenPasses("out").size(); };
  WriteFileBytes(path, old);
  int status = killed_pass("out", SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ("before" + Pattern(200'000), ReadFileBytes(path));
  ASSERT_TRUE(d.JournalLeft());
  std::vector<RecoveryResult> recovery = RecoverRun(d.journal);
  ASSERT_EQ(1u, recovery.size());
  EXPECT_EQ(Recovery::kPutBack, recovery[0].Outcome);
  EXPECT_EQ(path, recovery[0].Path);
  EXPECT_EQ(old, ReadFileBytes(path));
  EXPECT_FALSE(d.JournalLeft());
  EXPECT_EQ(0u, open_passes());
  EXPECT_EQ(0u, Ledger(d.out + "/").MessageCount("out"));
  EXPECT_TRUE(RecoverRun(d.journal).empty());

  // A signal puts the file back at once, and the run's journal goes with it; the pass left open
  // in the ledger is dropped, without a word, by the next pass on the file.
  for (int signal : {SIGTERM, SIGHUP}) {
    status = killed_pass("out", signal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status;
    EXPECT_EQ(old, ReadFileBytes(path));
    EXPECT_FALSE(d.JournalLeft());
    auto run = d.Run();
    AppendingFile next(run.get(), "out");
    EXPECT_EQ(Recovery::kNone, next.RecoveredBefore().Outcome);
    EXPECT_EQ(old.size(), next.Size());
    EXPECT_EQ(0u, open_passes());
  }

  // Killed after the commit: the pass stands, and the recovery makes it durable.
  killed_pass("out", SIGKILL, true);
  EXPECT_TRUE(RecoverRun(d.journal).empty());
  EXPECT_EQ("before" + Pattern(200'000), ReadFileBytes(path));
  EXPECT_EQ(0u, open_passes());
  EXPECT_EQ(1u, Ledger(d.out + "/").MessageCount("out"));

  // A file the killed pass created is removed.
  killed_pass("new", SIGKILL);
  ASSERT_EQ(1u, RecoverRun(d.journal).size());
  EXPECT_EQ(std::set<std::string>{"out"}, Names(d.out));

  // A file replaced or cut since is left alone, and so is one whose journal was never complete.
  auto replaced = [&] {
    WriteFileBytes(d.Out("another"), "another file");
    std::filesystem::rename(d.Out("another"), path);
  };
  auto cut = [&] { WriteFileBytes(path, "bef"); };
  for (const auto& change : std::vector<std::function<void()>>{replaced, cut}) {
    WriteFileBytes(path, old);
    killed_pass("out", SIGKILL);
    change();
    std::string now = ReadFileBytes(path);
    recovery = RecoverRun(d.journal);
    ASSERT_EQ(1u, recovery.size());
    EXPECT_EQ(Recovery::kChanged, recovery[0].Outcome);
    EXPECT_EQ(now, ReadFileBytes(path));
    EXPECT_FALSE(d.JournalLeft());
    EXPECT_EQ(0u, open_passes());
  }
  WriteFileBytes(path, old);
  killed_pass("out", SIGKILL);
  std::string journal = ReadFileBytes(d.journal);
  WriteFileBytes(d.journal, journal.substr(0, journal.size() - 5));
  std::string now = ReadFileBytes(path);
  EXPECT_TRUE(RecoverRun(d.journal).empty());
  EXPECT_EQ(now, ReadFileBytes(path));
  EXPECT_FALSE(d.JournalLeft());
  // ... but the pass is still open in the ledger, and the next pass on the file puts it back.
  auto run = d.Run();
  AppendingFile next(run.get(), "out");
  EXPECT_EQ(Recovery::kPutBack, next.RecoveredBefore().Outcome);
  EXPECT_EQ(old.size(), next.Size());
}

// A pass killed in one work directory is put back by the next pass on the file, from whichever
// work directory, before that one appends; the journal the killed run left in its own directory
// then finds nothing left to do and leaves the file, with the other pass's text, alone.
TEST(AppendingFileTest, AKilledPassIsPutBackByTheNextPassFromAnyWorkDirectory) {
  AppendDirs d;
  chmod(d.work.c_str(), 0700);
  mkdir(d.dir.File("work2").c_str(), 0700);
  const std::string path = d.Out("out");
  for (bool created : {false, true}) {
    SCOPED_TRACE(created ? "the killed pass created the file" : "the file was there");
    std::filesystem::remove(path);
    if (!created) WriteFileBytes(path, "before\x1a");
    int status = InChild([&] {
      auto run = d.Run();
      AppendingFile out(run.get(), "out");
      out.Begin(created ? 0 : 1);
      out.Write(Pattern(100'000));
      raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    {
      auto run = d.Run(d.dir.File("work2/.journal"));
      AppendingFile other(run.get(), "out");
      EXPECT_EQ(Recovery::kPutBack, other.RecoveredBefore().Outcome);
      EXPECT_EQ(path, other.RecoveredBefore().Path);
      EXPECT_EQ(created ? 0u : 7u, other.Size());
      other.Begin(0);
      other.Write("B");
      other.Commit();
    }
    const std::string want = created ? "B" : "before\x1a" "B";
    EXPECT_EQ(want, ReadFileBytes(path));
    EXPECT_TRUE(RecoverRun(d.journal).empty());
    EXPECT_EQ(want, ReadFileBytes(path));
    EXPECT_FALSE(d.JournalLeft());
  }
}

// The journal is not synced: the machine going down may take it with it. The killed pass's row
// names its work directory, so the next run there puts the file back as soon as it opens the
// ledger, before a pass on any other file; a file that another run holds is left to that run,
// whose pass on it settles it first.
TEST(AppendingFileTest, APassWhoseJournalWasLostIsPutBackByTheNextRunInItsWorkDirectory) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "the file held by another run" : "the file free");
    AppendDirs d;
    chmod(d.work.c_str(), 0700);
    WriteFileBytes(d.Out("A.1"), "before\x1a");
    int status = InChild([&] {
      auto run = d.Run();
      AppendingFile out(run.get(), "A.1");
      out.Begin(1);
      out.Write(Pattern(100'000));
      raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::filesystem::remove(d.journal);
    UniqueFd holder(open(d.Out("A.1").c_str(), O_RDONLY | O_CLOEXEC));
    if (held) {
      ASSERT_EQ(0, flock(holder.Get(), LOCK_EX));
    }
    auto run = d.Run();
    {
      AppendingFile other(run.get(), "A.2");
      std::vector<RecoveryResult> recovered = run->TakeRecoveries();
      if (held) {
        EXPECT_TRUE(recovered.empty());
        EXPECT_GT(std::filesystem::file_size(d.Out("A.1")), 7u);
      } else {
        ASSERT_EQ(1u, recovered.size());
        EXPECT_EQ(Recovery::kPutBack, recovered[0].Outcome);
        EXPECT_EQ(d.Out("A.1"), recovered[0].Path);
        EXPECT_EQ("before\x1a", ReadFileBytes(d.Out("A.1")));
      }
    }
    holder.Reset();
    AppendingFile again(run.get(), "A.1");
    EXPECT_EQ(held ? Recovery::kPutBack : Recovery::kNone, again.RecoveredBefore().Outcome);
    EXPECT_EQ("before\x1a", ReadFileBytes(d.Out("A.1")));
  }
}

// A journal is acted on only when it is the user's own regular file in a work directory that
// group and others cannot write, and only on what the ledger of the output directory it names
// holds for that directory's files: nothing else is ever cut or removed.
// A power failure keeps of the ledger what was synced, perhaps a few commits more, and of the
// files any part of what was written. Here the run's passes all write and commit, then the ledger
// goes back to a copy taken at a moment of the run (as if the later commits never reached the
// disk) and its passes to an earlier boot: the next run puts back every file whose pass the copy
// does not hold as done with its text there whole, and their messages are new again; a done pass
// whose text is there whole stands, its messages held. Cases: the passes of a plan (one file
// there, one to be created) with the copy taken at the plan or after the first pass (its text
// whole, with a byte that did not reach the disk, or too long to be hashed); a pass whose file
// changed after the plan, with its own synced row.
TEST(AppendingFileTest, APowerFailureLeavesNoTextThatTheLedgerDoesNotHold) {
  const MessageIdentity message = IdentityOfText("a message");
  // The last synced commit before the failure: the plan, or a pass's own row; or a commit after.
  enum Moment { kPlan, kFirstBegun, kSecondBegun, kFirstCommitted };
  struct Case {
    const char* what;
    bool planned;
    bool changed_after_plan;
    Moment copied;
    bool first_text_lost = false;  // a byte of the first pass's text not on the disk
    size_t first_text_size = 1000;  // past 4 MiB its row holds no hash: it is put back
  } cases[] = {
      {"planned, copied at the plan", true, false, kPlan},
      {"planned, copied after the first pass", true, false, kFirstCommitted},
      {"planned, copied after the first pass, its text not whole", true, false, kFirstCommitted, true},
      {"planned, copied after the first pass, its text too long to hash", true, false, kFirstCommitted, false,
       5 * 1024 * 1024},
      {"changed after the plan: its own row", true, true, kFirstBegun},
      {"not planned: each pass its own row", false, false, kSecondBegun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppendDirs d;
    chmod(d.work.c_str(), 0700);
    WriteFileBytes(d.Out("A.1"), "before\x1a");
    const std::string ledger = d.Out(kLedgerName);
    const std::string copy = d.dir.File("copy");
    auto copy_ledger = [&](const std::string& from, const std::string& to) {
      for (const char* suffix : {"", "-wal"}) {
        std::filesystem::remove(to + suffix);
        if (std::filesystem::exists(from + suffix)) std::filesystem::copy_file(from + suffix, to + suffix);
      }
    };
    int status = InChild([&] {
      auto run = d.Run();
      if (c.planned) run->PlanPasses({"A.1", "A.2"}, 128);
      if (c.copied == kPlan) copy_ledger(ledger, copy);
      if (c.changed_after_plan) WriteFileBytes(d.Out("A.1"), "before\x1a" "by hand\x1a");
      for (const char* name : {"A.1", "A.2"}) {
        const bool first = name == std::string("A.1");
        AppendingFile out(run.get(), name);
        out.Begin(out.Size() > 0 ? 1 : 0);
        if (c.copied == (first ? kFirstBegun : kSecondBegun)) copy_ledger(ledger, copy);
        if (!out.Admit(message)) _exit(3);
        out.Write(Pattern(first ? c.first_text_size : 1000));
        out.Commit();
        if (first && c.copied == kFirstCommitted) copy_ledger(ledger, copy);
      }
      raise(SIGKILL);  // before the run's end made anything durable
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::string first_text =
        (c.changed_after_plan ? "before\x1a" "by hand" : "before") + Pattern(c.first_text_size);
    ASSERT_EQ(first_text, ReadFileBytes(d.Out("A.1")).substr(0, first_text.size()));
    if (c.first_text_lost) {
      std::string lost = ReadFileBytes(d.Out("A.1"));
      lost[first_text.size() - 1] = '\0';
      WriteFileBytes(d.Out("A.1"), lost);
    }
    std::filesystem::remove(ledger + "-shm");
    copy_ledger(copy, ledger);
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(ledger.c_str(), &db));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "UPDATE passes SET boot = 'an earlier boot'", nullptr, nullptr, nullptr));
    sqlite3_close(db);

    RecoverRun(d.journal);
    const bool first_stands = (c.copied == kFirstCommitted || c.copied == kSecondBegun) && !c.first_text_lost &&
                              c.first_text_size <= 4 * 1024 * 1024;
    const std::string a1 = first_stands          ? first_text
                           : c.changed_after_plan ? "before\x1a" "by hand\x1a"
                                                  : "before\x1a";
    EXPECT_EQ(a1, ReadFileBytes(d.Out("A.1")));
    EXPECT_FALSE(std::filesystem::exists(d.Out("A.2")));
    auto run = d.Run();
    for (const char* name : {"A.1", "A.2"}) {
      AppendingFile out(run.get(), name);
      out.Begin(0);
      // New again, so that the rerun writes it once; held where its text stands.
      EXPECT_EQ(!(first_stands && name == std::string("A.1")), out.Admit(message)) << name;
    }
  }
}

// Another run's passes on a planned file between the plan and its pass: the plan's row goes with
// the first of them, so that none of their text is ever put back for it, and the planned pass
// records a row of its own. Nothing is taken back.
TEST(AppendingFileTest, PassesOfOtherRunsBetweenThePlanAndItsPassStand) {
  AppendDirs d;
  chmod(d.work.c_str(), 0700);
  mkdir(d.dir.File("work2").c_str(), 0700);
  WriteFileBytes(d.Out("A.1"), "before\x1a");
  auto planner = d.Run();
  planner->PlanPasses({"A.1"}, 128);
  for (const char* text : {"B", "C"}) {
    auto other = d.Run(d.dir.File("work2/.journal"));
    AppendingFile out(other.get(), "A.1");
    EXPECT_EQ(Recovery::kNone, out.RecoveredBefore().Outcome) << text;
    out.Begin(1);
    out.Write(std::string(text) + "\x1a");
    out.Commit();
    for (const PassRecord& pass : Ledger(d.out + "/").OpenPasses("A.1"))
      EXPECT_NE(PassState::kPlanned, pass.State) << text;
  }
  {
    AppendingFile out(planner.get(), "A.1");
    EXPECT_EQ(Recovery::kNone, out.RecoveredBefore().Outcome);
    out.Begin(1);
    out.Write("A\x1a");
    out.Commit();
  }
  planner->Finish();
  EXPECT_EQ("beforeBCA\x1a", ReadFileBytes(d.Out("A.1")));
  EXPECT_TRUE(RecoverRun(d.dir.File("work2/.journal")).empty());
  EXPECT_EQ("beforeBCA\x1a", ReadFileBytes(d.Out("A.1")));
}

TEST(AppendingFileTest, ForgedOrMisplacedJournalsCutNothing) {
  AppendDirs d;
  chmod(d.work.c_str(), 0700);
  const std::string path = d.Out("out");
  const std::string victim = d.dir.File("victim");
  auto kill_a_pass = [&] {
    WriteFileBytes(path, "before");
    InChild([&] {
      auto run = d.Run();
      AppendingFile out(run.get(), "out");
      out.Begin(0);
      out.Write(Pattern(100'000));
      raise(SIGKILL);
    });
  };
  kill_a_pass();
  const std::string journal = ReadFileBytes(d.journal);
  struct Case {
    const char* what;
    std::function<void()> prepare;
    bool refused;
  } cases[] = {
      {"a group-writable work directory", [&] { chmod(d.work.c_str(), 0770); }, true},
      {"a symbolic link", [&] {
         std::filesystem::rename(d.journal, d.dir.File("elsewhere"));
         symlink(d.dir.File("elsewhere").c_str(), d.journal.c_str());
       }, true},
      {"another user's journal", [&] { ASSERT_EQ(0, chown(d.journal.c_str(), 65534, 65534)); }, geteuid() == 0},
      {"a directory", [&] { std::filesystem::remove(d.journal); mkdir(d.journal.c_str(), 0700); }, true},
      {"another run's id", [&] {
         std::string forged = journal;
         forged.replace(forged.find('\n', 20) + 1, 4, "0000");
         WriteFileBytes(d.journal, forged);
       }, false},
      {"an output directory moved away", [&] {
         std::filesystem::rename(d.out, d.dir.File("moved"));
         mkdir(d.out.c_str(), 0777);
         WriteFileBytes(path, "before" + Pattern(100'000));
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's journal" && geteuid() != 0) continue;
    WriteFileBytes(d.journal, journal);
    WriteFileBytes(victim, "victim");
    c.prepare();
    const std::string left = ReadFileBytes(path);
    std::vector<RecoveryResult> recovery = RecoverRun(d.journal);
    if (c.refused) {
      ASSERT_EQ(1u, recovery.size());
      EXPECT_EQ(Recovery::kRefused, recovery[0].Outcome);
      EXPECT_FALSE(recovery[0].Reason.empty());
    } else {
      EXPECT_TRUE(recovery.empty());
    }
    EXPECT_EQ(left, ReadFileBytes(path));
    EXPECT_EQ("victim", ReadFileBytes(victim));
    chmod(d.work.c_str(), 0700);
    std::filesystem::remove_all(d.journal);
    if (std::filesystem::exists(d.dir.File("moved"))) {
      std::filesystem::remove_all(d.out);
      std::filesystem::rename(d.dir.File("moved"), d.out);
    }
  }
  // The genuine journal still puts the file back.
  WriteFileBytes(d.journal, journal);
  ASSERT_EQ(1u, RecoverRun(d.journal).size());
  EXPECT_EQ("before", ReadFileBytes(path));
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
