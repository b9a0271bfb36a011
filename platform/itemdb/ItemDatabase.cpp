#include "ItemDatabase.h"

#include <algorithm>

#include "CString.h"
#include "SqlShape.h"

namespace {
std::string QuotedIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char ch : name) {
        quoted += ch;
        if (ch == '"') quoted += '"';
    }
    return quoted + "\"";
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

bool IsEmptyText(const void* text) { return !text || *static_cast<const char16_t*>(text) == 0; }

// Rows per committed batch. New keys tend to land near each other in the indexes, so a larger
// batch rewrites each touched page once for more rows; the row log keeps the batch's rows safe
// meanwhile, and replaying at most this many rows after a crash is quick.
constexpr size_t kBatchRows = 50000;

bool IsInsert(const char16_t* sql) {
    if (!sql) return false;
    while (*sql == u' ' || *sql == u'\t' || *sql == u'\r' || *sql == u'\n') ++sql;
    const char16_t word[] = u"INSERT";
    for (size_t i = 0; i < 6; ++i) {
        char16_t ch = sql[i];
        if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
        if (ch != word[i]) return false;
    }
    return sql[6] == u' ' || sql[6] == u'\t' || sql[6] == u'\r' || sql[6] == u'\n';
}
}  // namespace

std::shared_ptr<ItemDatabase> ItemDatabase::Open(const std::u16string& path) {
    const std::string file = Utf16ToUtf8(path);
    if (file.empty()) return nullptr;
    // No statistics of SQLite's memory: they take a global lock on every allocation. Only
    // possible before SQLite is first used in the process, and then once.
    static const bool statisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)statisticsOff;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    std::shared_ptr<ItemDatabase> database(new ItemDatabase(db));  // closes db also when the open failed
    if (rc != SQLITE_OK || !database->Configure() || !database->CreateKeyTable(u"ItemLog")) return nullptr;
    database->StartBatches(file);
    return database;
}

ItemDatabase::~ItemDatabase() {
    if (CommitBatch()) rows_.Remove();
    sqlite3_close_v2(db_);
}

int32_t ItemDatabase::PragmaValue(const char* name) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, (std::string("PRAGMA ") + name).c_str(), -1, &raw, nullptr) != SQLITE_OK) return 0;
    Statement stmt(raw);
    return sqlite3_step(stmt.get()) == SQLITE_ROW ? sqlite3_column_int(stmt.get(), 0) : 0;
}

// The database's header holds its id (application_id, made on first open) and the number of the
// last batch committed (user_version). A row log of this database with a later batch holds
// rows a crash kept from being committed: they are committed now. Without a row log, every
// insert commits on its own.
void ItemDatabase::StartBatches(const std::string& file) {
    if (!rows_.Open(file)) return;
    databaseId_ = uint32_t(PragmaValue("application_id"));
    if (databaseId_ == 0) {
        sqlite3_randomness(sizeof databaseId_, &databaseId_);
        databaseId_ |= 1;
        ExecuteUtf8("PRAGMA application_id = " + std::to_string(int32_t(databaseId_)));
    }
    const uint32_t committed = uint32_t(PragmaValue("user_version"));
    if (rows_.DatabaseId() == databaseId_ && rows_.Batch() > committed) {
        batch_ = rows_.Batch();
        inBatch_ = ExecuteUtf8("BEGIN IMMEDIATE") && RunLoggedRows();
        if (!inBatch_ || !CommitBatch()) rows_.Close();  // the rows stay for a later open; inserts commit on their own
        return;
    }
    batch_ = committed + 1;
    if (!rows_.Start(databaseId_, batch_)) rows_.Remove();
}

// Runs the logged rows again inside the open batch (after a crash, or when a failing statement
// rolled the batch back); false when the batch is no longer open.
bool ItemDatabase::RunLoggedRows() {
    for (const std::u16string& sql : rows_.Records()) RunStatement(sql.c_str());
    return !sqlite3_get_autocommit(db_);
}

// The batch is committed together with its number, then the log starts the next one; when the
// commit fails, its rows stay logged (and are committed by the next open).
bool ItemDatabase::CommitBatch() {
    if (!inBatch_) return true;
    inBatch_ = false;
    batchRows_ = 0;
    if (!ExecuteUtf8("PRAGMA user_version = " + std::to_string(int32_t(batch_))) || !ExecuteUtf8("COMMIT")) {
        ExecuteUtf8("ROLLBACK");
        return Record(false);
    }
    if (!rows_.Start(databaseId_, ++batch_)) rows_.Remove();
    return true;
}

bool ItemDatabase::RunStatement(const char16_t* sql) {
    int rc;
    if (!StepShaped(sql, false, rc)) {
        Statement stmt(PrepareSingle(sql));
        if (!stmt) return false;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
    }
    return rc == SQLITE_DONE;
}

// The database is this connection's alone while it is open (exclusive locking, so no shared-memory
// index is needed and folders on network shares work). A row that a statement reported as
// written is in the write-ahead log (or, inside a batch, in the row log) before the call
// returns, which survives a crash of the program; synchronous=NORMAL leaves the flush to the disk to the checkpoints. Where the file
// system offers no write-ahead log, the rollback journal is synced on every commit instead.
// The log is copied back into the file (and synced) every 10000 pages rather than every 1000,
// which keeps bulk inserts from waiting on the disk. Lookups read the file through a memory map
// and a 64 MB page cache.
bool ItemDatabase::Configure() {
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
    if (!ExecuteUtf8("PRAGMA locking_mode=EXCLUSIVE")) return false;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &raw, nullptr) != SQLITE_OK) return false;
    Statement mode(raw);
    if (sqlite3_step(mode.get()) != SQLITE_ROW) return false;
    const unsigned char* chosen = sqlite3_column_text(mode.get(), 0);
    const bool wal = chosen && std::string(reinterpret_cast<const char*>(chosen)) == "wal";
    mode.reset();
    return ExecuteUtf8(wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL") &&
           ExecuteUtf8("PRAGMA wal_autocheckpoint=10000") && ExecuteUtf8("PRAGMA cache_size=-65536") &&
           ExecuteUtf8("PRAGMA mmap_size=1073741824");
}

// An index on each column, each holding the other column too, so that a lookup by either column
// is answered from its index alone.
bool ItemDatabase::CreateKeyTable(std::u16string_view table) {
    if (table.empty()) return false;
    const std::string stem = Utf16ToUtf8(table);
    const std::string name = QuotedIdentifier(stem);
    const std::string sql = "BEGIN IMMEDIATE;"
                            "CREATE TABLE IF NOT EXISTS " + name + " (Subject TEXT, EID TEXT);"
                            "CREATE INDEX IF NOT EXISTS " + QuotedIdentifier(stem + "_Subject") + " ON " + name +
                            " (Subject, EID);"
                            "CREATE INDEX IF NOT EXISTS " + QuotedIdentifier(stem + "_EID") + " ON " + name +
                            " (EID, Subject);"
                            "COMMIT";
    std::lock_guard<std::mutex> guard(mutex_);
    CommitBatch();
    const bool ok = ExecuteUtf8(sql);
    if (!ok) ExecuteUtf8("ROLLBACK");
    return Record(ok);
}

bool ItemDatabase::HasRow(const char16_t* sql) {
    std::lock_guard<std::mutex> guard(mutex_);
    int rc;
    if (!StepShaped(sql, true, rc)) {
        Statement stmt(PrepareSingle(sql));
        if (!stmt || !sqlite3_stmt_readonly(stmt.get())) return Record(false);
        rc = sqlite3_step(stmt.get());
    }
    Record(rc == SQLITE_ROW || rc == SQLITE_DONE);
    return rc == SQLITE_ROW;
}

bool ItemDatabase::Execute(const char16_t* sql) {
    std::lock_guard<std::mutex> guard(mutex_);
    const bool batched = rows_.IsOpen() && IsInsert(sql);
    if (!batched) CommitBatch();
    else if (!inBatch_) inBatch_ = ExecuteUtf8("BEGIN IMMEDIATE");
    bool ok = RunStatement(sql);
    if (!batched || !inBatch_) return Record(ok);
    if (sqlite3_get_autocommit(db_)) {  // the failure rolled the whole batch back
        inBatch_ = ExecuteUtf8("BEGIN IMMEDIATE") && RunLoggedRows();
        if (!inBatch_) return Record(false);
    }
    // A full batch is committed at once (so a statement of many rows is a batch of its own);
    // otherwise the row is logged, or committed when it cannot be.
    batchRows_ += size_t(std::max(1, sqlite3_changes(db_)));
    if (batchRows_ >= kBatchRows) return Record(CommitBatch() && ok);
    if (ok && !rows_.Append(sql)) ok = CommitBatch();
    return Record(ok);
}

// Runs the text through the compiled statement of its shape, with its literals bound as texts.
// False when the text has no usable shape; the caller then runs the text itself.
bool ItemDatabase::StepShaped(const char16_t* sql, bool readOnly, int& rc) {
    SqlShape& shape = shape_;
    if (!GetSqlShape(sql, shape)) return false;
    sqlite3_stmt* stmt = nullptr;
    if (!statements_.Find(shape.text, stmt)) {
        stmt = PrepareSingle(shape.text.c_str());
        if (stmt && sqlite3_bind_parameter_count(stmt) != int(shape.values.size())) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
        statements_.Add(shape.text, stmt);
    }
    if (!stmt || (readOnly && !sqlite3_stmt_readonly(stmt))) return false;
    for (size_t i = 0; i < shape.values.size(); ++i) {
        sqlite3_bind_text16(stmt, int(i + 1), shape.values[i].data(), int(shape.values[i].size() * 2), SQLITE_STATIC);
    }
    rc = sqlite3_step(stmt);
    while (!readOnly && rc == SQLITE_ROW) rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return true;
}

bool ItemDatabase::ExecuteAll(const char16_t* sql) {
    std::lock_guard<std::mutex> guard(mutex_);
    CommitBatch();
    if (!ExecuteUtf8("BEGIN IMMEDIATE")) return Record(false);
    bool ok = true;
    const void* rest = sql;
    while (ok && !IsEmptyText(rest)) {
        sqlite3_stmt* raw = nullptr;
        ok = sqlite3_prepare16_v2(db_, rest, -1, &raw, &rest) == SQLITE_OK;
        Statement stmt(raw);
        if (!ok || !stmt) break;  // only blanks or comments were left
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        ok = rc == SQLITE_DONE;
    }
    ok = ok && ExecuteUtf8("COMMIT");
    if (!ok) ExecuteUtf8("ROLLBACK");
    return Record(ok);
}

bool ItemDatabase::Answers() {
    std::lock_guard<std::mutex> guard(mutex_);
    return ExecuteUtf8("SELECT 1");
}

bool ItemDatabase::LastFailed() {
    std::lock_guard<std::mutex> guard(mutex_);
    return lastFailed_;
}

bool ItemDatabase::ExecuteUtf8(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// One statement and nothing after it but blanks, comments and semicolons: a text that tries to
// append a second statement is refused as a whole.
sqlite3_stmt* ItemDatabase::PrepareSingle(const char16_t* sql) {
    sqlite3_stmt* raw = nullptr;
    const void* tail = nullptr;
    if (sqlite3_prepare16_v2(db_, sql ? sql : u"", -1, &raw, &tail) != SQLITE_OK || !raw) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    Statement stmt(raw);
    if (!IsEmptyText(tail)) {
        sqlite3_stmt* next = nullptr;
        int rc = sqlite3_prepare16_v2(db_, tail, -1, &next, nullptr);
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || next) return nullptr;
    }
    return stmt.release();
}

bool ItemDatabase::Record(bool ok) {
    lastFailed_ = !ok;
    return ok;
}
