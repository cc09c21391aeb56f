#include "platform/ledger.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include <iterator>
#include <optional>
#include <string>

#include "platform/run_time_error.h"
#include "tests/support/run_time_error_of.h"
#include "tests/support/temp_dir.h"

namespace {

MessageIdentity Numbered(int n) { return IdentityOfText("message " + std::to_string(n)); }

PassRecord Pass(const std::string& run, const std::string& name) {
  PassRecord record;
  record.Run = run;
  record.Boot = BootId();
  record.Name = name;
  record.Kept = 7;
  record.Cut = "\x1a";
  return record;
}

uintmax_t LogSize(const TempDir& dir) {
  std::error_code error;
  uintmax_t size = std::filesystem::file_size(dir.path + "/" + kLedgerName + "-wal", error);
  return error ? 0 : size;
}

// Column `column` of the first row that `sql` gives on a connection of its own (-1: none).
int FirstRowValue(const TempDir& dir, const char* sql, int column) {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  int value = -1;
  if (sqlite3_open((dir.path + "/" + kLedgerName).c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
    value = sqlite3_column_int(statement, column);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

// The frames of the log as a new run finds them (its index of the log is rebuilt from the file).
int LogFrames(const TempDir& dir) { return FirstRowValue(dir, "PRAGMA wal_checkpoint(PASSIVE)", 1); }

// Each run reads the whole log as it opens the ledger, so a run that has made the log long copies
// it in and starts it again, unless another run is reading it then: that run is not waited for,
// and the log stays whole. The file keeps its length (frames are written over old ones, whose
// syncs cost less), up to a limit: a long run's log is emptied.
TEST(LedgerTest, ARunStartsALongLogAgainUnlessAnotherRunIsUsingIt) {
  for (bool other_reading : {false, true}) {
    SCOPED_TRACE(other_reading ? "another run reading" : "alone");
    TempDir dir;
    sqlite3* other = nullptr;
    uintmax_t long_log_size = 0;
    {
      Ledger ledger(dir.path + "/");
      for (int i = 0; i < 100; ++i) {
        LedgerPass pass = ledger.BeginPass(Pass("run", "FILE." + std::to_string(i)));
        ledger.Admit(pass, Numbered(i));
        ledger.CommitPass(pass);
      }
      if (other_reading) {
        ASSERT_EQ(SQLITE_OK, sqlite3_open((dir.path + "/" + kLedgerName).c_str(), &other));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN; SELECT count(*) FROM files", nullptr, nullptr, nullptr));
      }
      long_log_size = LogSize(dir);
      ASSERT_GT(long_log_size, 128u * 1024);
    }
    EXPECT_EQ(long_log_size, LogSize(dir));
    if (other_reading) {
      EXPECT_GT(LogFrames(dir), 128);
    } else {
      EXPECT_EQ(1, LogFrames(dir));
    }
    if (other) sqlite3_close(other);
    Ledger reopened(dir.path + "/");
    EXPECT_EQ(1u, reopened.MessageCount("FILE.99"));
  }

  TempDir dir;
  {
    Ledger ledger(dir.path + "/");
    LedgerPass pass = ledger.BeginPass(Pass("run", "FILE"));
    for (int i = 0; i < 40000; ++i) ledger.Admit(pass, Numbered(i));
    ledger.CommitPass(pass);
    ASSERT_GT(LogSize(dir), 1024u * 1024);
  }
  EXPECT_EQ(0u, LogSize(dir));
  EXPECT_EQ(40000u, Ledger(dir.path + "/").MessageCount("FILE"));
}

// The write that starts a long log again keeps the user version a later program gave the ledger.
TEST(LedgerTest, StartingTheLogAgainKeepsALaterVersion) {
  TempDir dir;
  { Ledger ledger(dir.path + "/"); }
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((dir.path + "/" + kLedgerName).c_str(), &db));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr));
  sqlite3_close(db);
  {
    Ledger ledger(dir.path + "/");
    for (int i = 0; i < 100; ++i) {
      LedgerPass pass = ledger.BeginPass(Pass("run", "FILE." + std::to_string(i)));
      ledger.CommitPass(pass);
    }
  }
  EXPECT_EQ(1, LogFrames(dir));
  EXPECT_EQ(99, FirstRowValue(dir, "PRAGMA user_version", 0));
}

// A ledger written before the passes named their work directory keeps its messages and open
// passes, and its passes name it from then on.
TEST(LedgerTest, ALedgerOfAnEarlierVersionIsReadOn) {
  TempDir dir;
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((dir.path + "/" + kLedgerName).c_str(), &db));
  ASSERT_EQ(SQLITE_OK,
            sqlite3_exec(db,
                         "CREATE TABLE files(id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE);"
                         "CREATE TABLE messages(file INTEGER NOT NULL, identity BLOB NOT NULL,"
                         " pass INTEGER NOT NULL, PRIMARY KEY(file, identity)) WITHOUT ROWID;"
                         "CREATE TABLE passes(id INTEGER PRIMARY KEY, run TEXT NOT NULL,"
                         " boot TEXT NOT NULL, file INTEGER NOT NULL, state INTEGER NOT NULL,"
                         " device INTEGER NOT NULL, inode INTEGER NOT NULL, kept INTEGER NOT NULL,"
                         " cut BLOB NOT NULL, created INTEGER NOT NULL);"
                         "INSERT INTO files VALUES(1, CAST('FILE.001' AS BLOB));"
                         "INSERT INTO messages VALUES(1, x'00112233445566778899aabbccddeeff', 5);"
                         "INSERT INTO passes VALUES(9, 'old', 'boot', 1, 0, 1, 2, 3, x'1a', 0);",
                         nullptr, nullptr, nullptr));
  sqlite3_close(db);
  Ledger ledger(dir.path + "/");
  EXPECT_EQ(1u, ledger.MessageCount("FILE.001"));
  ASSERT_EQ(1u, ledger.OpenPasses("FILE.001").size());
  EXPECT_EQ("", ledger.OpenPasses("FILE.001")[0].WorkDir);
  PassRecord record = Pass("new", "FILE.002");
  record.WorkDir = "1:2";
  ledger.BeginPass(record);
  ASSERT_EQ(1u, ledger.OpenPassesOfWorkDir("1:2").size());
  EXPECT_EQ("FILE.002", ledger.OpenPassesOfWorkDir("1:2")[0].Name);
}

// More messages than a batch: those of the pass, also the ones of an earlier batch, are admitted
// again within it; after its commit none is, and a dropped pass forgets only
// its own messages.
TEST(LedgerTest, APassCountsAsAWholeAcrossItsBatches) {
  TempDir dir;
  Ledger ledger(dir.path + "/");
  const int kCount = 40'000;
  LedgerPass first = ledger.BeginPass(Pass("run", "FILE.001"));
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(ledger.Admit(first, Numbered(i))) << i;
  EXPECT_TRUE(ledger.Admit(first, Numbered(0))) << "listed twice in one pass";
  // The batches waiting for the commit leave no file in the output directory.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    EXPECT_TRUE(entry.path().filename().string().starts_with(kLedgerName)) << entry.path();
  ledger.CommitPass(first);
  EXPECT_EQ(uint64_t{kCount}, ledger.MessageCount("FILE.001"));

  LedgerPass second = ledger.BeginPass(Pass("run", "FILE.001"));
  int admitted = 0;
  for (int i = kCount - 10; i < kCount + 30'000; ++i) admitted += ledger.Admit(second, Numbered(i));
  EXPECT_EQ(30'000, admitted);
  ledger.DropPass(second.Id);
  EXPECT_EQ(uint64_t{kCount}, ledger.MessageCount("FILE.001"));
  EXPECT_EQ(0u, ledger.MessageCount("FILE.002"));
}

// Once the recent messages are many, a durable run moves them into the large table in one sweep:
// they count as before, and a pass dropped later still forgets only its own.
TEST(LedgerTest, MessagesMovedOutOfTheRecentTableStillCount) {
  TempDir dir;
  Ledger ledger(dir.path + "/");
  const int kCount = 250'000;  // what makes the ledger move them
  LedgerPass first = ledger.BeginPass(Pass("run", "FILE.001"));
  for (int i = 0; i < kCount; ++i) ledger.Admit(first, Numbered(i));
  ledger.CommitPass(first);
  ledger.MakeDurable("run");
  LedgerPass second = ledger.BeginPass(Pass("run-2", "FILE.001"));
  EXPECT_FALSE(ledger.Admit(second, Numbered(0)));
  EXPECT_FALSE(ledger.Admit(second, Numbered(kCount - 1)));
  EXPECT_TRUE(ledger.Admit(second, Numbered(kCount)));
  ledger.CommitPass(second);
  EXPECT_EQ(uint64_t{kCount + 1}, ledger.MessageCount("FILE.001"));
  ledger.DropPass(second.Id);
  EXPECT_EQ(uint64_t{kCount}, ledger.MessageCount("FILE.001"));
}

// A ledger of the version before done passes said where their text ends: its passes gain the
// columns, empty, and its open passes are read as they were.
TEST(LedgerTest, ALedgerOfTheEarlierVersionGainsTheTextColumns) {
  TempDir dir;
  const std::string path = dir.path + "/" + kLedgerName;
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  ASSERT_EQ(SQLITE_OK,
            sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE files(id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE);"
                         "CREATE TABLE messages(file INTEGER NOT NULL, identity BLOB NOT NULL,"
                         " pass INTEGER NOT NULL, PRIMARY KEY(file, identity)) WITHOUT ROWID;"
                         "CREATE TABLE recent(file INTEGER NOT NULL, identity BLOB NOT NULL,"
                         " pass INTEGER NOT NULL, PRIMARY KEY(file, identity)) WITHOUT ROWID;"
                         "CREATE TABLE counts(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
                         "INSERT INTO counts VALUES('recent', 0);"
                         "CREATE TABLE passes(id INTEGER PRIMARY KEY, run TEXT NOT NULL,"
                         " boot TEXT NOT NULL, file INTEGER NOT NULL, state INTEGER NOT NULL, device INTEGER NOT NULL,"
                         " inode INTEGER NOT NULL, kept INTEGER NOT NULL, cut BLOB NOT NULL, created INTEGER NOT NULL,"
                         " workdir TEXT NOT NULL DEFAULT '');"
                         "CREATE INDEX passes_of_file ON passes(file);"
                         "INSERT INTO files VALUES(1, CAST('FILE.001' AS BLOB));"
                         "INSERT INTO passes VALUES(5, 'old-run', 'old-boot', 1, 1, 2, 3, 7, x'1a', 0, '1:2');"
                         "PRAGMA user_version=2;",
                         nullptr, nullptr, nullptr));
  sqlite3_close(db);
  Ledger ledger(dir.path + "/");
  std::vector<PassRecord> open = ledger.OpenPasses("FILE.001");
  ASSERT_EQ(1u, open.size());
  EXPECT_EQ(PassState::kDone, open[0].State);
  EXPECT_EQ(7u, open[0].Kept);
  EXPECT_EQ(0u, open[0].TextEnd);
  EXPECT_TRUE(open[0].TextHash.empty());  // put back after a power failure, as before
  LedgerPass pass = ledger.BeginPass(Pass("run", "FILE.001"));
  ledger.CommitPass(pass, 30, "sixteen bytes..!");
  EXPECT_EQ("sixteen bytes..!", ledger.OpenPassesOfRun("run").at(0).TextHash);
}

// The open passes a file or a run has, newest first, as they were recorded; MakeDurable ends the
// done passes of its run only.
TEST(LedgerTest, OpenPassesUntilTheirRunIsDurable) {
  TempDir dir;
  Ledger ledger(dir.path + "/");
  LedgerPass a = ledger.BeginPass(Pass("run-a", "FILE.001"));
  ledger.CommitPass(a, 20, "sixteen bytes..!");
  LedgerPass b = ledger.BeginPass(Pass("run-b", "FILE.001"));
  LedgerPass c = ledger.BeginPass(Pass("run-a", "FILE.002"));
  std::vector<PassRecord> open = ledger.OpenPasses("FILE.001");
  ASSERT_EQ(2u, open.size());
  EXPECT_EQ(b.Id, open[0].Id);
  EXPECT_EQ(PassState::kAppending, open[0].State);
  EXPECT_EQ(PassState::kDone, open[1].State);
  EXPECT_EQ(7u, open[1].Kept);
  EXPECT_EQ("\x1a", open[1].Cut);
  EXPECT_EQ(20u, open[1].TextEnd);
  EXPECT_EQ("sixteen bytes..!", open[1].TextHash);
  EXPECT_TRUE(open[0].TextHash.empty());
  ledger.MakeDurable("run-a");
  EXPECT_EQ(1u, ledger.OpenPasses("FILE.001").size()) << "b is of another run";
  ASSERT_EQ(1u, ledger.OpenPassesOfRun("run-a").size()) << "c has not committed";
  EXPECT_EQ(c.Id, ledger.OpenPassesOfRun("run-a")[0].Id);
}

// A pass that another run settled meanwhile (its file taken for one of a run that was gone) can
// no longer commit: its run must take its text back.
TEST(LedgerTest, APassDroppedByAnotherRunCannotCommit) {
  TempDir dir;
  Ledger mine(dir.path + "/");
  LedgerPass pass = mine.BeginPass(Pass("run", "FILE.001"));
  mine.Admit(pass, Numbered(1));
  {
    Ledger other(dir.path + "/");
    other.DropPass(pass.Id);
  }
  EXPECT_EQ(kErrAccessDenied, RunTimeErrorOf([&] { mine.CommitPass(pass); }));
  EXPECT_EQ(0u, mine.MessageCount("FILE.001"));
}

// Planned rows: one each for the names the look-up gives, none beside an appending pass; a pass
// that begins on the file removes the others' (taking one then fails); the run's end removes the
// ones no pass took.
TEST(LedgerTest, PlannedRowsUntilTakenOrRemoved) {
  TempDir dir;
  Ledger ledger(dir.path + "/");
  ledger.BeginPass(Pass("run-b", "FILE.002"));
  auto look = [](const std::string& name) -> std::optional<PassRecord> {
    if (name == "FILE.004") return std::nullopt;
    return Pass("run-a", name);
  };
  auto planned = ledger.PlanPasses({"FILE.001", "FILE.002", "FILE.003", "FILE.004"}, look);
  ASSERT_EQ((std::vector<std::string>{"FILE.001", "FILE.003"}),
            (std::vector<std::string>{planned.begin()->first, std::next(planned.begin())->first}));
  ASSERT_EQ(2u, planned.size());
  ASSERT_EQ(1u, ledger.OpenPasses("FILE.001").size());
  EXPECT_EQ(PassState::kPlanned, ledger.OpenPasses("FILE.001")[0].State);

  LedgerPass other = ledger.BeginPass(Pass("run-c", "FILE.001"));
  ASSERT_EQ(1u, ledger.OpenPasses("FILE.001").size());
  EXPECT_EQ(other.Id, ledger.OpenPasses("FILE.001")[0].Id);
  LedgerPass taken;
  EXPECT_FALSE(ledger.TakePlannedPass(planned["FILE.001"], planned["FILE.001"], &taken));

  PassRecord now = planned["FILE.003"];
  now.Inode = 42;
  ASSERT_TRUE(ledger.TakePlannedPass(planned["FILE.003"], now, &taken));
  EXPECT_EQ(planned["FILE.003"].Id, taken.Id);
  EXPECT_EQ(PassState::kAppending, ledger.OpenPasses("FILE.003")[0].State);
  EXPECT_EQ(42u, ledger.OpenPasses("FILE.003")[0].Inode);
  EXPECT_FALSE(ledger.TakePlannedPass(planned["FILE.003"], now, &taken)) << "taken once";

  planned = ledger.PlanPasses({"FILE.005"}, look);
  ledger.CommitPass(taken);
  ledger.MakeDurable("run-a");
  EXPECT_TRUE(ledger.OpenPassesOfRun("run-a").empty());
}

TEST(LedgerTest, IdentitiesOfTextsAndMessageIdsNeverMeet) {
  EXPECT_EQ(IdentityOfText("a"), IdentityOfText("a"));
  EXPECT_NE(IdentityOfText("a"), IdentityOfText("b"));
  EXPECT_NE(IdentityOfText("a"), IdentityOfMessageId("a"));
  EXPECT_EQ(32u, IdentityHex(IdentityOfText("a")).size());
  EXPECT_NE(NewRunId(), NewRunId());
}

}  // namespace
