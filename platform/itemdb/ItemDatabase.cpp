#include "ItemDatabase.h"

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
}  // namespace

std::shared_ptr<ItemDatabase> ItemDatabase::Open(const std::u16string& path) {
    const std::string file = Utf16ToUtf8(path);
    if (file.empty()) return nullptr;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    std::shared_ptr<ItemDatabase> database(new ItemDatabase(db));  // closes db also when the open failed
    if (rc != SQLITE_OK || !database->Configure() || !database->CreateKeyTable(u"ItemLog")) return nullptr;
    return database;
}

ItemDatabase::~ItemDatabase() { sqlite3_close_v2(db_); }

// The database is this connection's alone while it is open (exclusive locking, so no shared-memory
// index is needed and folders on network shares work). A row that a statement reported as
// written is in the write-ahead log before the call returns, which survives a crash of the
// program; synchronous=NORMAL leaves the flush to the disk to the checkpoints. Where the file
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
    int rc;
    if (!StepShaped(sql, false, rc)) {
        Statement stmt(PrepareSingle(sql));
        if (!stmt) return Record(false);
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
    }
    return Record(rc == SQLITE_DONE);
}

// Runs the text through the compiled statement of its shape, with its literals bound as texts.
// False when the text has no usable shape; the caller then runs the text itself.
bool ItemDatabase::StepShaped(const char16_t* sql, bool readOnly, int& rc) {
    SqlShape shape;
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
