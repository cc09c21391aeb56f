#include "platform/ledger.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <queue>
#include <thread>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/dir_files.h"
#include "platform/run_time_error.h"
#include "platform/write_fully.h"

namespace {

// Far above any pause of a writer that holds the ledger: a pass's commit holds it while it inserts
// the pass's messages, a fraction of a second for a hundred thousand.
constexpr int kBusyTimeoutMs = 5 * 60 * 1000;
// Messages admitted wait in sorted batches of this many (256 KiB of identities), and are inserted
// in one sorted walk over the table's pages instead of a random page per message.
constexpr size_t kAdmitBatch = 16384;
// Pages kept in memory, as a negative count of KiB: the ledger may grow by millions of messages,
// its memory may not.
constexpr char kCacheSize[] = "PRAGMA cache_size=-1024";

// Small pages: a pass writes a few of them (its row, the file's index, the messages' leaves), and
// the log holds each page it changes whole.
constexpr char kPageSize[] = "PRAGMA page_size=1024";
// A pass's id is the time it began, in ns, and more than every open pass's: ids grow, so a new
// pass's row goes at the table's end, and are never used again (the messages keep theirs)
// without the table of sequences that AUTOINCREMENT writes with every pass. The passes of a run
// are looked for once a run, by a scan of the open ones.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS files(id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS messages(file INTEGER NOT NULL, identity BLOB NOT NULL,"
    " pass INTEGER NOT NULL, PRIMARY KEY(file, identity)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS recent(file INTEGER NOT NULL, identity BLOB NOT NULL,"
    " pass INTEGER NOT NULL, PRIMARY KEY(file, identity)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS counts(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO counts VALUES('recent', 0);"
    "CREATE TABLE IF NOT EXISTS passes(id INTEGER PRIMARY KEY, run TEXT NOT NULL,"
    " boot TEXT NOT NULL, file INTEGER NOT NULL, state INTEGER NOT NULL, device INTEGER NOT NULL,"
    " inode INTEGER NOT NULL, kept INTEGER NOT NULL, cut BLOB NOT NULL, created INTEGER NOT NULL,"
    " workdir TEXT NOT NULL DEFAULT '', text_end INTEGER NOT NULL DEFAULT 0, text_hash BLOB);"
    "CREATE INDEX IF NOT EXISTS passes_of_file ON passes(file);";

// 2: passes name their run's work directory. 3: a done pass says where its text ends, and its hash.
constexpr int kSchemaVersion = 3;
std::string SetVersionSql(int version) { return "PRAGMA user_version=" + std::to_string(version); }

// New messages go into the small table `recent`, whose pages stay in memory, and are moved into
// `messages` in one sorted sweep once it holds this many: a pass does not write a page of the
// large table for each of its messages.
constexpr int kRecentMessages = 250'000;

// Each run opens the ledger afresh, and SQLite then reads the whole log to rebuild its index of
// it: the log is kept short. A commit that leaves more than kLongLog frames in it copies them into
// the database, as SQLite's own rule would; a run that leaves more than kShortLog copies them as it
// closes (its two syncs come once in many small runs), and the next run writes the log from its
// start again. The log file keeps its length, up to kLogFileKept: a sync of frames written over
// old ones need not commit the file system's journal as a sync of a longer file does. A longer
// one (a long run's) is emptied.
constexpr int kLongLog = 8192;
constexpr int kShortLog = 128;
constexpr off_t kLogFileKept = 1024 * 1024;

int OnLogCommit(void* log_frames, sqlite3* db, const char*, int frames) {
  *static_cast<int*>(log_frames) = frames;
  if (frames >= kLongLog) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

constexpr char kPassColumns[] =
    "SELECT passes.id, run, boot, name, state, device, inode, kept, cut, created, workdir, text_end, text_hash"
    " FROM passes"
    " JOIN files ON files.id = passes.file ";

// The statements of a pass on a file, prepared ahead (PrepareForPasses).
constexpr char kBeginWriteSql[] = "BEGIN IMMEDIATE";
constexpr char kBeginReadSql[] = "BEGIN";
constexpr char kCommitSql[] = "COMMIT";
constexpr char kInsertFileSql[] = "INSERT OR IGNORE INTO files(name) VALUES(?)";
constexpr char kFileIdSql[] = "SELECT id FROM files WHERE name = ?";
constexpr char kDropPlannedOnSql[] = "DELETE FROM passes WHERE file = ? AND state = 2 AND id != ?";
constexpr char kInsertPassSql[] =
    "INSERT INTO passes(id, run, boot, file, state, device, inode, kept, cut, created, workdir)"
    " VALUES(max(?9, coalesce((SELECT max(id) + 1 FROM passes), 0)), ?1, ?2, ?3, ?10, ?4, ?5, ?6,"
    " ?7, ?8, ?11)";
constexpr char kFileHasMessagesSql[] =
    "SELECT 1 FROM recent WHERE file = ?1 UNION ALL SELECT 1 FROM messages WHERE file = ?1 LIMIT 1";
constexpr char kCountRecentSql[] = "UPDATE counts SET value = value + ? WHERE name = 'recent'";
constexpr char kPassDoneSql[] = "UPDATE passes SET state = 1, text_end = ?2, text_hash = ?3 WHERE id = ?1";
constexpr char kDropPlannedOfRunSql[] = "DELETE FROM passes WHERE run = ? AND state = 2";
constexpr char kDropDoneOfRunSql[] = "DELETE FROM passes WHERE run = ? AND state = 1";
constexpr char kRecentCountSql[] = "SELECT value FROM counts WHERE name = 'recent'";
const std::string kOpenPassesOfNameSql = std::string(kPassColumns) + "WHERE name = ? ORDER BY passes.id DESC";
// Those a pass takes up to its row (PrepareForPasses), and those that end a pass and a run
// (prepared while the row syncs: AwaitSync).
const std::initializer_list<const char*> kUpToRowStatements = {
    kBeginWriteSql, kBeginReadSql,     kCommitSql,     kOpenPassesOfNameSql.c_str(), kInsertFileSql,
    kFileIdSql,     kDropPlannedOnSql, kInsertPassSql, kFileHasMessagesSql};
const std::initializer_list<const char*> kEndingStatements = {
    kPassDoneSql, kCountRecentSql, kDropPlannedOfRunSql, kDropDoneOfRunSql, kRecentCountSql};

MessageIdentity Xxh128(std::string_view bytes, uint64_t seed) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_withSeed(bytes.data(), bytes.size(), seed));
  MessageIdentity identity;
  static_assert(sizeof canonical.digest == sizeof identity);
  std::copy(std::begin(canonical.digest), std::end(canonical.digest), identity.begin());
  return identity;
}

void BindText(sqlite3_stmt* statement, int column, std::string_view text) {
  sqlite3_bind_blob64(statement, column, text.data(), text.size(), SQLITE_TRANSIENT);
}

// A TEXT value: the ids of runs, boots and work directories, in ASCII.
void BindAscii(sqlite3_stmt* statement, int column, const std::string& text) {
  sqlite3_bind_text(statement, column, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnBytes(sqlite3_stmt* statement, int column) {
  const void* data = sqlite3_column_blob(statement, column);
  int size = sqlite3_column_bytes(statement, column);
  return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

}  // namespace

MessageIdentity IdentityOfText(std::string_view bytes) { return Xxh128(bytes, 0); }
MessageIdentity IdentityOfMessageId(std::string_view message_id) { return Xxh128(message_id, 1); }

std::string IdentityHex(const MessageIdentity& identity) {
  std::string hex;
  for (unsigned char byte : identity) {
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 15];
  }
  return hex;
}

std::string NewRunId() {
  MessageIdentity random;  // as many random bits as an identity has
  for (size_t done = 0; done < random.size();) {
    ssize_t n = getrandom(random.data() + done, random.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno(errno, IoOp::kRead, "getrandom");
    done += static_cast<size_t>(n);
  }
  return IdentityHex(random);
}

const std::string& BootId() {
  static const std::string boot_id = [] {
    std::string id;
    if (FILE* in = std::fopen("/proc/sys/kernel/random/boot_id", "re")) {
      char line[64] = {};
      if (std::fgets(line, sizeof line, in)) id = line;
      std::fclose(in);
    }
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
  }();
  return boot_id;
}

void StartLedgerLibrary() { sqlite3_initialize(); }

Ledger::Ledger(const std::string& output_dir, bool must_exist)
    : path_(output_dir + kLedgerName), output_dir_(output_dir) {
  struct stat st;
  if (must_exist && stat(path_.c_str(), &st) != 0) return;
  // A log that is there before the ledger opens has its name on the disk already.
  if (stat(LogPath().c_str(), &st) == 0) log_before_ = st;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (must_exist ? 0 : SQLITE_OPEN_CREATE);
  int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    Check(rc);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  Exec(kCacheSize);
  // A ledger that has its tables says so in its user version: most runs open one, and need not
  // set it up or parse the schema's statements to find every table there.
  sqlite3_stmt* version = Prepare("PRAGMA user_version");
  rc = sqlite3_step(version);
  if (rc == SQLITE_ROW) version_ = sqlite3_column_int(version, 0);
  const bool set_up = version_ >= kSchemaVersion;  // a later program's ledger is read on
  sqlite3_reset(version);
  Check(rc);
  if (!set_up) {
    Exec(kPageSize);  // for a new ledger; an existing one keeps its own
    // Switching to WAL needs the database to itself for a moment, which the busy timeout does
    // not wait for: another run opening it at the same time is waited for here. WAL mode stays
    // with the database.
    for (auto start = std::chrono::steady_clock::now();;) {
      rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
      if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kBusyTimeoutMs)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Check(rc);
  }
  Exec("PRAGMA synchronous=NORMAL");
  sqlite3_wal_hook(db_, OnLogCommit, &log_frames_);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (!set_up) CreateSchema();
  insert_message_ = Prepare("INSERT OR IGNORE INTO recent(file, identity, pass) VALUES(?, ?, ?)");
  owner_of_message_ = Prepare(
      "SELECT pass FROM recent WHERE file = ?1 AND identity = ?2 UNION ALL"
      " SELECT pass FROM messages WHERE file = ?1 AND identity = ?2 LIMIT 1");
}

Ledger::~Ledger() {
  if (!db_) return;
  if (in_write_ || in_read_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (log_frames_ > kShortLog) {
    // Only when no other run is using the log: one that is copies it in later.
    sqlite3_busy_timeout(db_, 0);
    struct stat log;
    if (stat(LogPath().c_str(), &log) == 0 && log.st_size > kLogFileKept) {
      sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    } else if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr) == SQLITE_OK) {
      // The log starts again in the file only with a write (the next run would otherwise index
      // the frames copied in as its own): the user version, set to what it is, writes one frame.
      // Busy or failed, the log just goes on.
      sqlite3_exec(db_, SetVersionSql(version_).c_str(), nullptr, nullptr, nullptr);
    }
  }
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

void Ledger::Check(int rc) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  int primary = rc & 0xff;
  ThrowRunTimeError(primary == SQLITE_FULL || primary == SQLITE_IOERR ? kErrWriteFault : kErrAccessDenied,
                    path_);
}

void Ledger::ExecForRun(const char* sql, const std::string& run) {
  sqlite3_stmt* statement = Prepare(sql);
  BindAscii(statement, 1, run);
  StepToEnd(statement);
}

void Ledger::StepToEnd(sqlite3_stmt* statement) {
  int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  Check(rc);
}

sqlite3_stmt* Ledger::Prepare(const char* sql) {
  sqlite3_stmt*& statement = statements_[sql];
  if (statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  } else {
    Check(sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr));
  }
  return statement;
}

// The tables, and the columns an earlier version's passes lack.
void Ledger::CreateSchema() {
  BeginWrite();
  ExecScript(kSchema);
  for (const auto& [column, definition] :
       {std::pair{"workdir", "workdir TEXT NOT NULL DEFAULT ''"},
        std::pair{"text_end", "text_end INTEGER NOT NULL DEFAULT 0"}, std::pair{"text_hash", "text_hash BLOB"}}) {
    sqlite3_stmt* has = Prepare("SELECT 1 FROM pragma_table_info('passes') WHERE name = ?");
    BindAscii(has, 1, column);
    int rc = sqlite3_step(has);
    sqlite3_reset(has);
    Check(rc);
    if (rc != SQLITE_ROW) ExecScript(("ALTER TABLE passes ADD COLUMN " + std::string(definition)).c_str());
  }
  Exec(SetVersionSql(kSchemaVersion).c_str());
  version_ = kSchemaVersion;
  CommitWrite();
}

// One statement, prepared once a run: BEGIN, COMMIT and the pragmas come again and again.
void Ledger::Exec(const char* sql) { StepToEnd(Prepare(sql)); }

void Ledger::ExecScript(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

void Ledger::BeginWrite() {
  AwaitSync();
  if (in_write_) return;
  EndRead();
  Exec(kBeginWriteSql);
  in_write_ = true;
}

// A pass's look-ups share one read transaction: a statement on its own takes and gives back the
// database's locks each time. It keeps no writer waiting (WAL), and what it reads of the pass's
// file no other run can change meanwhile: that run would hold the file's lock.
void Ledger::BeginRead() {
  if (in_read_ || in_write_) return;
  Exec(kBeginReadSql);
  in_read_ = true;
}

void Ledger::EndRead() {
  if (!in_read_) return;
  in_read_ = false;
  Exec(kCommitSql);
}

void Ledger::CommitWrite() {
  if (!in_write_) return;
  Exec(kCommitSql);
  in_write_ = false;
}

std::vector<PassRecord> Ledger::ReadPasses(sqlite3_stmt* statement) {
  std::vector<PassRecord> passes;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    PassRecord pass;
    pass.Id = sqlite3_column_int64(statement, 0);
    pass.Run = ColumnBytes(statement, 1);
    pass.Boot = ColumnBytes(statement, 2);
    pass.Name = ColumnBytes(statement, 3);
    int state = sqlite3_column_int(statement, 4);
    pass.State = state == 1 ? PassState::kDone : state == 2 ? PassState::kPlanned : PassState::kAppending;
    pass.Device = static_cast<uint64_t>(sqlite3_column_int64(statement, 5));
    pass.Inode = static_cast<uint64_t>(sqlite3_column_int64(statement, 6));
    pass.Kept = static_cast<uint64_t>(sqlite3_column_int64(statement, 7));
    pass.Cut = ColumnBytes(statement, 8);
    pass.Created = sqlite3_column_int(statement, 9) != 0;
    pass.WorkDir = ColumnBytes(statement, 10);
    pass.TextEnd = static_cast<uint64_t>(sqlite3_column_int64(statement, 11));
    pass.TextHash = ColumnBytes(statement, 12);
    passes.push_back(std::move(pass));
  }
  sqlite3_reset(statement);
  Check(rc);
  return passes;
}

std::vector<PassRecord> Ledger::OpenPasses(const std::string& name) {
  sqlite3_stmt* statement = Prepare(kOpenPassesOfNameSql.c_str());
  BindText(statement, 1, name);
  return ReadPasses(statement);
}

std::vector<PassRecord> Ledger::OpenPassesWhere(const std::string& sql, const std::string& value) {
  sqlite3_stmt* statement = Prepare(sql.c_str());
  BindAscii(statement, 1, value);
  return ReadPasses(statement);
}

std::vector<PassRecord> Ledger::OpenPassesOfRun(const std::string& run) {
  static const std::string sql = std::string(kPassColumns) + "WHERE run = ? ORDER BY passes.id DESC";
  return OpenPassesWhere(sql, run);
}

std::vector<PassRecord> Ledger::OpenPassesOfWorkDir(const std::string& work_dir) {
  static const std::string sql = std::string(kPassColumns) + "WHERE workdir = ? ORDER BY passes.id DESC";
  return OpenPassesWhere(sql, work_dir);
}

void Ledger::DropPass(int64_t id) {
  ForgetAdmitted();
  if (in_write_ || in_read_) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    in_write_ = in_read_ = false;
  }
  BeginWrite();
  for (const char* sql :
       {"DELETE FROM recent WHERE file = (SELECT file FROM passes WHERE id = ?1) AND pass = ?1",
        "DELETE FROM messages WHERE file = (SELECT file FROM passes WHERE id = ?1) AND pass = ?1"}) {
    sqlite3_stmt* messages = Prepare(sql);
    sqlite3_bind_int64(messages, 1, id);
    StepToEnd(messages);
  }
  KeepPass(id);
}

void Ledger::KeepPass(int64_t id) {
  BeginWrite();
  sqlite3_stmt* pass = Prepare("DELETE FROM passes WHERE id = ?");
  sqlite3_bind_int64(pass, 1, id);
  StepToEnd(pass);
  CommitWrite();
}

int64_t Ledger::FileId(const std::string& name) {
  sqlite3_stmt* insert_file = Prepare(kInsertFileSql);
  BindText(insert_file, 1, name);
  StepToEnd(insert_file);
  sqlite3_stmt* file_id = Prepare(kFileIdSql);
  BindText(file_id, 1, name);
  Check(sqlite3_step(file_id));
  int64_t id = sqlite3_column_int64(file_id, 0);
  sqlite3_reset(file_id);
  return id;
}

int64_t Ledger::InsertPass(const PassRecord& record, int64_t file, PassState state) {
  sqlite3_stmt* insert = Prepare(kInsertPassSql);
  BindAscii(insert, 1, record.Run);
  BindAscii(insert, 2, record.Boot);
  sqlite3_bind_int64(insert, 3, file);
  sqlite3_bind_int64(insert, 4, static_cast<int64_t>(record.Device));
  sqlite3_bind_int64(insert, 5, static_cast<int64_t>(record.Inode));
  sqlite3_bind_int64(insert, 6, static_cast<int64_t>(record.Kept));
  BindText(insert, 7, record.Cut);
  sqlite3_bind_int(insert, 8, record.Created ? 1 : 0);
  // The time, but after every open pass, whatever the clocks of the runs that began those.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  sqlite3_bind_int64(insert, 9, int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec);
  sqlite3_bind_int(insert, 10, static_cast<int>(state));
  BindAscii(insert, 11, record.WorkDir);
  StepToEnd(insert);
  return sqlite3_last_insert_rowid(db_);
}

// A planned row describes the file as it was before any pass that begins on it now: it could only
// put back too much.
void Ledger::DropPlannedOn(int64_t file, int64_t except) {
  sqlite3_stmt* drop = Prepare(kDropPlannedOnSql);
  sqlite3_bind_int64(drop, 1, file);
  sqlite3_bind_int64(drop, 2, except);
  StepToEnd(drop);
}

bool Ledger::FileHasMessages(int64_t file) {
  sqlite3_stmt* any = Prepare(kFileHasMessagesSql);
  sqlite3_bind_int64(any, 1, file);
  int rc = sqlite3_step(any);
  sqlite3_reset(any);
  Check(rc);
  return rc == SQLITE_ROW;
}

// A transaction of its own, whose commit reaches the disk before CommitSynced returns (the log is
// synced only now and then otherwise).
void Ledger::BeginSyncedWrite() {
  EndRead();
  CommitWrite();
  BeginWrite();
}

// SQLite's synced commit would also sync the directory, every run, for a log it might have just
// created; the log's own sync does, once, when the log is new.
void Ledger::CommitSynced(bool in_background) {
  CommitWrite();
  if (!log_.IsOpen()) {
    log_.Reset(open(LogPath().c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!log_.IsOpen() || fstat(log_.Get(), &st) != 0) ThrowRunTimeError(kErrWriteFault, path_);
    log_name_synced_ = log_before_ && log_before_->st_dev == st.st_dev && log_before_->st_ino == st.st_ino;
  }
  if (in_background) {
    syncing_ = std::make_unique<BackgroundTask>([this] { SyncLog(); });
  } else {
    SyncLog();
  }
}

void Ledger::StartSync() {
  EndRead();
  AwaitSync();
  CommitSynced(true);
}

void Ledger::SyncLog() {
  if (fdatasync(log_.Get()) != 0) ThrowRunTimeError(kErrWriteFault, path_);
  if (!log_name_synced_) SyncDirectoryOf(output_dir_);
  log_name_synced_ = true;
}

void Ledger::AwaitSync() {
  if (!syncing_) return;
  PrepareAhead(kEndingStatements);
  std::exchange(syncing_, nullptr)->Wait();
}

LedgerPass Ledger::BeginPass(const PassRecord& record, bool synced) {
  synced ? BeginSyncedWrite() : BeginWrite();
  LedgerPass pass;
  pass.File = FileId(record.Name);
  DropPlannedOn(pass.File, 0);
  pass.Id = InsertPass(record, pass.File, PassState::kAppending);
  pass.Kept = record.Kept;
  pass.Cut = record.Cut;
  pass.FileHasMessages = FileHasMessages(pass.File);
  // The pass's own work goes on while the disk takes the row.
  synced ? CommitSynced(true) : CommitWrite();
  return pass;
}

std::map<std::string, PassRecord> Ledger::PlanPasses(
    const std::vector<std::string>& names,
    const std::function<std::optional<PassRecord>(const std::string& name)>& look) {
  std::map<std::string, PassRecord> planned;
  BeginSyncedWrite();
  sqlite3_stmt* appending = Prepare(
      "SELECT 1 FROM passes JOIN files ON files.id = passes.file WHERE name = ? AND state = 0");
  for (const std::string& name : names) {
    BindText(appending, 1, name);
    int rc = sqlite3_step(appending);
    sqlite3_reset(appending);
    Check(rc);
    if (rc == SQLITE_ROW || planned.contains(name)) continue;
    std::optional<PassRecord> record = look(name);
    if (!record) continue;
    record->Name = name;
    record->State = PassState::kPlanned;
    record->Id = InsertPass(*record, FileId(name), PassState::kPlanned);
    planned.emplace(name, std::move(*record));
  }
  CommitSynced();
  return planned;
}

bool Ledger::TakePlannedPass(const PassRecord& planned, const PassRecord& now, LedgerPass* pass) {
  BeginWrite();
  sqlite3_stmt* take = Prepare("UPDATE passes SET state = 0, device = ?2, inode = ?3 WHERE id = ?1 AND state = 2");
  sqlite3_bind_int64(take, 1, planned.Id);
  sqlite3_bind_int64(take, 2, static_cast<int64_t>(now.Device));
  sqlite3_bind_int64(take, 3, static_cast<int64_t>(now.Inode));
  StepToEnd(take);
  if (sqlite3_changes(db_) != 1) {
    CommitWrite();
    return false;
  }
  pass->Id = planned.Id;
  pass->File = FileId(planned.Name);
  pass->Kept = planned.Kept;
  pass->Cut = planned.Cut;
  DropPlannedOn(pass->File, pass->Id);
  pass->FileHasMessages = FileHasMessages(pass->File);
  CommitWrite();
  return true;
}

bool Ledger::Admit(const LedgerPass& pass, const MessageIdentity& identity) {
  // There already from an earlier pass? One of this pass (a record listed twice) does not count.
  if (!pass.FileHasMessages) return Admitted(pass, identity);
  BeginRead();
  sqlite3_bind_int64(owner_of_message_, 1, pass.File);
  sqlite3_bind_blob(owner_of_message_, 2, identity.data(), static_cast<int>(identity.size()), SQLITE_STATIC);
  int rc = sqlite3_step(owner_of_message_);
  bool earlier = rc == SQLITE_ROW && sqlite3_column_int64(owner_of_message_, 0) != pass.Id;
  sqlite3_reset(owner_of_message_);
  Check(rc);
  if (earlier) return false;
  return Admitted(pass, identity);
}

bool Ledger::Admitted(const LedgerPass& pass, const MessageIdentity& identity) {
  admitted_.push_back(identity);
  if (admitted_.size() >= kAdmitBatch) SpillAdmitted(pass);
  return true;
}

// Inserted into `recent` at once, each batch would touch most of its pages once the pass's own
// messages have made it larger than the page cache (every batch rewriting the table): sorted,
// it waits in the spill file instead, and the commit merges them all in one sweep. Where the
// file system has no unnamed files, the batch is inserted and committed as the pass's.
void Ledger::SpillAdmitted(const LedgerPass& pass) {
  if (!spill_.IsOpen()) {
    spill_.Reset(open(output_dir_.empty() ? "." : output_dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!spill_.IsOpen()) {
      InsertAdmitted(pass);
      CommitWrite();
      return;
    }
  }
  std::sort(admitted_.begin(), admitted_.end());
  WriteFully(spill_.Get(), reinterpret_cast<const char*>(admitted_.data()),
             admitted_.size() * sizeof(MessageIdentity), path_);
  spilled_ += admitted_.size();
  admitted_.clear();
}

void Ledger::InsertIdentity(const LedgerPass& pass, const MessageIdentity& identity, int64_t* inserted) {
  sqlite3_bind_int64(insert_message_, 1, pass.File);
  sqlite3_bind_blob(insert_message_, 2, identity.data(), static_cast<int>(identity.size()), SQLITE_STATIC);
  sqlite3_bind_int64(insert_message_, 3, pass.Id);
  StepToEnd(insert_message_);
  *inserted += sqlite3_changes(db_);
}

namespace {

// One sorted batch of the spill file, read a few pages at a time.
struct SpilledBatch {
  uint64_t Next = 0;  // the first identity not read yet
  uint64_t End = 0;
  std::vector<MessageIdentity> Read;
  size_t At = 0;
};

constexpr size_t kSpillRead = 256;  // identities read from a batch at once

}  // namespace

// The batches in memory and in the spill file, inserted in ascending order.
void Ledger::InsertAdmitted(const LedgerPass& pass) {
  if (spilled_ > 0 && !admitted_.empty()) SpillAdmitted(pass);
  BeginWrite();
  int64_t inserted = 0;
  if (spilled_ == 0) {
    std::sort(admitted_.begin(), admitted_.end());
    for (const MessageIdentity& identity : admitted_) InsertIdentity(pass, identity, &inserted);
  } else {
    std::vector<SpilledBatch> batches;
    for (uint64_t start = 0; start < spilled_; start += kAdmitBatch)
      batches.push_back({start, std::min<uint64_t>(start + kAdmitBatch, spilled_), {}, 0});
    using Head = std::pair<MessageIdentity, size_t>;  // a batch's smallest identity not inserted
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    auto advance = [&](size_t index) {
      SpilledBatch& batch = batches[index];
      if (batch.At == batch.Read.size()) {
        size_t count = static_cast<size_t>(std::min<uint64_t>(kSpillRead, batch.End - batch.Next));
        if (count == 0) return;
        batch.Read.resize(count);
        const size_t bytes = count * sizeof(MessageIdentity);
        if (pread(spill_.Get(), batch.Read.data(), bytes,
                  static_cast<off_t>(batch.Next * sizeof(MessageIdentity))) != static_cast<ssize_t>(bytes))
          ThrowRunTimeError(kErrWriteFault, path_);
        batch.Next += count;
        batch.At = 0;
      }
      heads.emplace(batch.Read[batch.At++], index);
    };
    for (size_t index = 0; index < batches.size(); ++index) advance(index);
    while (!heads.empty()) {
      auto [identity, index] = heads.top();
      heads.pop();
      InsertIdentity(pass, identity, &inserted);
      advance(index);
    }
  }
  ForgetAdmitted();
  sqlite3_stmt* count = Prepare(kCountRecentSql);
  sqlite3_bind_int64(count, 1, inserted);
  StepToEnd(count);
}

void Ledger::ForgetAdmitted() {
  admitted_.clear();
  spill_.Reset();
  spilled_ = 0;
}

void Ledger::CommitPass(const LedgerPass& pass, uint64_t text_end, std::string_view text_hash) {
  InsertAdmitted(pass);
  sqlite3_stmt* done = Prepare(kPassDoneSql);
  sqlite3_bind_int64(done, 1, pass.Id);
  sqlite3_bind_int64(done, 2, static_cast<int64_t>(text_end));
  if (!text_hash.empty()) BindText(done, 3, text_hash);
  StepToEnd(done);
  // A pass another run settled (it took the file for one whose run was gone) cannot commit.
  if (sqlite3_changes(db_) != 1) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    in_write_ = false;
    ThrowRunTimeError(kErrAccessDenied, path_);
  }
  CommitWrite();
}

void Ledger::MakeDurable(const std::string& run, bool synced) {
  EndRead();
  BeginSyncedWrite();
  ExecForRun(kDropPlannedOfRunSql, run);
  // A planned row that came back after a power failure would be put back as an appending pass.
  synced |= sqlite3_changes(db_) > 0;
  ExecForRun(kDropDoneOfRunSql, run);
  // A count that runs a little high (a pass dropped after its rows were counted) only moves them
  // a little early.
  sqlite3_stmt* recent = Prepare(kRecentCountSql);
  int rc = sqlite3_step(recent);
  bool move = rc == SQLITE_ROW && sqlite3_column_int64(recent, 0) >= kRecentMessages;
  sqlite3_reset(recent);
  Check(rc);
  if (move) {
    ExecScript("INSERT OR IGNORE INTO messages SELECT file, identity, pass FROM recent ORDER BY file, identity;"
               "DELETE FROM recent; UPDATE counts SET value = 0 WHERE name = 'recent';");
  }
  synced ? CommitSynced() : CommitWrite();
}

void Ledger::PrepareForPasses() { PrepareAhead(kUpToRowStatements); }

// Prepares those not prepared yet; one prepared already may be in use, and is left as it is.
void Ledger::PrepareAhead(std::initializer_list<const char*> statements) {
  for (const char* sql : statements)
    if (!statements_.contains(sql)) Prepare(sql);
}

void Ledger::DropPlanned(const std::string& run) {
  EndRead();
  BeginWrite();
  ExecForRun(kDropPlannedOfRunSql, run);
  CommitWrite();
}

uint64_t Ledger::MessageCount(const std::string& name) {
  sqlite3_stmt* count = Prepare(
      "WITH f AS (SELECT id FROM files WHERE name = ?1) SELECT"
      " (SELECT count(*) FROM messages WHERE file = (SELECT id FROM f)) +"
      " (SELECT count(*) FROM recent WHERE file = (SELECT id FROM f))");
  BindText(count, 1, name);
  Check(sqlite3_step(count));
  auto n = static_cast<uint64_t>(sqlite3_column_int64(count, 0));
  sqlite3_reset(count);
  return n;
}
