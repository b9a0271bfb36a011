#include "ItemDatabase.h"

#include <algorithm>
#include <array>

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

// The statements that make a key table and its two indexes: an index on each column, each
// holding the other column too, so that a lookup by either column is answered from its index
// alone. SQLite keeps them as written here.
std::array<std::string, 3> KeyTableSchema(const std::string& stem) {
    const std::string name = QuotedIdentifier(stem);
    return {"CREATE TABLE " + name + " (Subject TEXT, EID TEXT)",
            "CREATE INDEX " + QuotedIdentifier(stem + "_Subject") + " ON " + name + " (Subject, EID)",
            "CREATE INDEX " + QuotedIdentifier(stem + "_EID") + " ON " + name + " (EID, Subject)"};
}
constexpr size_t kCreateWordsLength = 12;  // "CREATE TABLE", "CREATE INDEX"

// The tables a statement inserts into, seen by an authorizer while it is compiled.
struct InsertTargets {
    std::vector<std::string> tables;
    bool other = false;  // it does anything but insert rows of values
};

int NoteInsertTarget(void* data, int action, const char* table, const char*, const char* database, const char*) {
    auto* targets = static_cast<InsertTargets*>(data);
    if (action == SQLITE_INSERT && table && database && std::string_view(database) == "main") {
        targets->tables.emplace_back(table);
    } else if (action != SQLITE_SELECT) {
        targets->other = true;
    }
    return SQLITE_OK;
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The text SQLite compiles, in UTF-8, each lone surrogate made U+FFFD. (SQLite's own conversion
// joins a lone surrogate with the unit after it, which may be the quote that ends a literal: the
// rest of a key would then be read as SQL.)
std::string SqlText(const char16_t* sql) { return Utf16ToUtf8(sql ? sql : u""); }

// Rows per committed batch. New keys tend to land near each other in the indexes, so a larger
// batch rewrites each touched page once for more rows; the row log keeps the batch's rows safe
// meanwhile, and replaying at most this many rows after a crash is quick.
constexpr size_t kBatchRows = 50000;

// Single-row inserts of a batch wait in a queue of this many rows, which then runs sorted by
// value, so that inserts one after the other go to neighbouring pages of the indexes.
constexpr size_t kQueueRows = 4096;
// The queue runs this many rows at a time, as one statement: most of the cost of running a
// statement is paid once for them all.
constexpr size_t kGroupRows = 32;

// Binds the value in UTF-8, converted as the texts of statements are (SqlText), so that a value
// reads the same bound or written in a literal, and SQLite need not convert it. `utf8` is the
// value's buffer, kept from call to call.
void BindText(sqlite3_stmt* stmt, int index, const std::u16string& value, std::string& utf8) {
    Utf16ToUtf8(value, utf8);
    sqlite3_bind_text(stmt, index, utf8.data(), int(utf8.size()), SQLITE_STATIC);
}

bool IsBlank(char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n'; }

// `upper` is in capitals.
bool EqualsIgnoringCase(std::u16string_view text, std::u16string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t ch = text[i];
        if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
        if (ch != upper[i]) return false;
    }
    return true;
}

bool IsInsert(const char16_t* sql) {
    if (!sql) return false;
    while (IsBlank(*sql)) ++sql;
    const std::u16string_view text(sql);
    return text.size() > 6 && EqualsIgnoringCase(text.substr(0, 6), u"INSERT") && IsBlank(text[6]);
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
    RunQueuedRows();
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

bool ItemDatabase::CreateKeyTable(std::u16string_view table) {
    if (table.empty()) return false;
    std::string sql = "BEGIN IMMEDIATE;";
    for (std::string create : KeyTableSchema(Utf16ToUtf8(table))) {
        sql += create.insert(kCreateWordsLength, " IF NOT EXISTS") + ";";
    }
    sql += "COMMIT";
    std::lock_guard<std::mutex> guard(mutex_);
    CommitBatch();
    statements_.ForgetGroups();
    const bool ok = ExecuteUtf8(sql);
    if (!ok) ExecuteUtf8("ROLLBACK");
    return Record(ok);
}

// True when the table that a statement names `name` is a key table as CreateKeyTable makes it,
// and nothing else: no constraint, trigger or other index, so that no insert of texts can fail.
bool ItemDatabase::IsPlainKeyTable(const std::string& name) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT type, name, sql FROM sqlite_schema WHERE tbl_name = ?1 COLLATE NOCASE", -1,
                           &raw, nullptr) != SQLITE_OK) {
        return false;
    }
    Statement stmt(raw);
    sqlite3_bind_text(stmt.get(), 1, name.data(), int(name.size()), SQLITE_STATIC);
    std::vector<std::string> found;
    std::string table;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        const auto text = [&](int column) {
            const unsigned char* value = sqlite3_column_text(stmt.get(), column);
            return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
        };
        if (text(0) == "table") table = text(1);
        found.push_back(text(2));
    }
    if (table.empty()) return false;
    std::array<std::string, 3> expected = KeyTableSchema(table);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    return std::equal(found.begin(), found.end(), expected.begin(), expected.end());
}

bool ItemDatabase::HasRow(const char16_t* sql) {
    std::lock_guard<std::mutex> guard(mutex_);
    RunQueuedRows();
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
    if (!batched) {
        CommitBatch();
        statements_.ForgetGroups();  // the statement may change the schema
    } else if (!inBatch_) {
        inBatch_ = ExecuteUtf8("BEGIN IMMEDIATE");
    }
    if (batched && inBatch_ && QueueRow(sql)) {
        // A full batch is committed at once; the row is logged whatever happens to the batch.
        return Record(inBatch_ && (++batchRows_ < kBatchRows || CommitBatch()));
    }
    RunQueuedRows();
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
    StatementCache::Entry* entry = statements_.FindMatching(sql, shape.values);
    if (!entry) {
        if (!GetSqlShape(sql, shape)) return false;
        entry = statements_.Find(shape);
        if (!entry) {
            sqlite3_stmt* stmt = PrepareSingle(shape.text.c_str());
            if (stmt && sqlite3_bind_parameter_count(stmt) != int(shape.values.size())) {
                sqlite3_finalize(stmt);
                stmt = nullptr;
            }
            entry = &statements_.Add(shape, stmt);
        }
    }
    if (!entry->statement || (readOnly && !sqlite3_stmt_readonly(entry->statement))) return false;
    rc = RunBound(entry->statement, shape.values.data(), shape.values.size(), readOnly);
    return true;
}

// Binds the values to the statement's parameters in order and runs it; a read-only statement
// stops at its first row.
int ItemDatabase::RunBound(sqlite3_stmt* stmt, const std::u16string* values, size_t count, bool readOnly) {
    if (utf8Values_.size() < count) utf8Values_.resize(count);
    for (size_t i = 0; i < count; ++i) BindText(stmt, int(i + 1), values[i], utf8Values_[i]);
    int rc = sqlite3_step(stmt);
    while (!readOnly && rc == SQLITE_ROW) rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc;
}

// A single-row insert of a known shape that can run in groups waits, logged, until the queue is
// full or another call needs the database; false when the row is to run at once.
bool ItemDatabase::QueueRow(const char16_t* sql) {
    StatementCache::Entry* entry = statements_.FindMatching(sql, shape_.values);
    if (!entry || !entry->statement) return false;
    if (!entry->groupTried) MakeGroupStatement(*entry);
    if (!entry->group || (queued_ && queuedEntry_ != entry) || !rows_.Append(sql)) return false;
    const size_t count = shape_.values.size();
    if (queuedValues_.size() < kQueueRows * count) queuedValues_.resize(kQueueRows * count);
    for (size_t i = 0; i < count; ++i) queuedValues_[queued_ * count + i].assign(shape_.values[i]);
    queuedEntry_ = entry;
    if (++queued_ == kQueueRows) RunQueuedRows();
    return true;
}

// The rows of the queue in the order of their values; their buffers move, none is copied.
void ItemDatabase::SortQueuedRows(size_t rows, size_t count) {
    std::vector<uint32_t> order(rows);
    for (size_t row = 0; row < rows; ++row) order[row] = uint32_t(row);
    const auto before = [&](uint32_t a, uint32_t b) {
        for (size_t i = 0; i < count; ++i) {
            const int difference = queuedValues_[a * count + i].compare(queuedValues_[b * count + i]);
            if (difference) return difference < 0;
        }
        return false;
    };
    std::sort(order.begin(), order.end(), before);
    sortedValues_.resize(queuedValues_.size());
    for (size_t row = 0; row < rows; ++row) {
        for (size_t i = 0; i < count; ++i) sortedValues_[row * count + i].swap(queuedValues_[order[row] * count + i]);
    }
    queuedValues_.swap(sortedValues_);
}

// The queued rows run sorted, in groups of kGroupRows as one statement, the rest (and a group
// that fails) one by one, each failure recorded as the last statement's. (Rows of a plain key
// table cannot fail but for the disk.) A failure that rolled the batch back runs the logged rows
// again, the queued ones among them.
void ItemDatabase::RunQueuedRows() {
    if (queued_ == 0) return;
    const StatementCache::Entry& entry = *queuedEntry_;
    const size_t rows = queued_;
    const size_t count = entry.shape.holes.size();
    queued_ = 0;
    queuedEntry_ = nullptr;
    SortQueuedRows(rows, count);
    for (size_t first = 0; first < rows && !sqlite3_get_autocommit(db_); first += kGroupRows) {
        const std::u16string* values = queuedValues_.data() + first * count;
        const size_t group = std::min(kGroupRows, rows - first);
        if (group == kGroupRows && RunBound(entry.group, values, group * count, false) == SQLITE_DONE) continue;
        for (size_t row = 0; row < group && !sqlite3_get_autocommit(db_); ++row) {
            Record(RunBound(entry.statement, values + row * count, count, false) == SQLITE_DONE);
        }
    }
    if (sqlite3_get_autocommit(db_)) {
        inBatch_ = ExecuteUtf8("BEGIN IMMEDIATE") && RunLoggedRows();
        Record(false);
    }
}

// For a shape "INSERT ... VALUES (?, ..., ?)" whose only parameters are that row's, into a plain
// key table: the same insert with kGroupRows such rows. Any other shape gets none.
void ItemDatabase::MakeGroupStatement(StatementCache::Entry& entry) {
    entry.groupTried = true;
    const std::u16string& text = entry.shape.text;
    const size_t close = text.find_last_not_of(u" \t\r\n;");
    if (close == std::u16string::npos || text[close] != u')') return;
    const size_t open = text.rfind(u'(', close);
    if (open == std::u16string::npos || open < 7) return;
    const std::u16string_view row(text.data() + open, close + 1 - open);
    const std::u16string_view inner = row.substr(1, row.size() - 2);
    if (inner.find_first_not_of(u"?, \t\r\n") != std::u16string_view::npos ||
        size_t(std::count(inner.begin(), inner.end(), u'?')) != entry.shape.holes.size()) {
        return;
    }
    const size_t word = text.find_last_not_of(u" \t\r\n", open - 1);
    if (word == std::u16string::npos || word < 6 || !IsBlank(text[word - 6]) ||
        !EqualsIgnoringCase(std::u16string_view(text).substr(word - 5, 6), u"VALUES")) {
        return;
    }
    std::u16string group(text, 0, close + 1);
    for (size_t i = 1; i < kGroupRows; ++i) group.append(u",").append(row);
    InsertTargets targets;
    sqlite3_set_authorizer(db_, NoteInsertTarget, &targets);
    sqlite3_stmt* stmt = PrepareSingle(group.c_str());
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    // Only where no row can fail: a row reported done is then sure to be written.
    const bool plain = !targets.other && targets.tables.size() == 1 && IsPlainKeyTable(targets.tables[0]);
    if (stmt && (!plain || sqlite3_stmt_readonly(stmt) ||
                 sqlite3_bind_parameter_count(stmt) != int(kGroupRows * entry.shape.holes.size()))) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    entry.group = stmt;
}

bool ItemDatabase::ExecuteAll(const char16_t* sql) {
    std::lock_guard<std::mutex> guard(mutex_);
    CommitBatch();
    statements_.ForgetGroups();
    if (!ExecuteUtf8("BEGIN IMMEDIATE")) return Record(false);
    bool ok = true;
    const std::string text = SqlText(sql);
    const char* rest = text.c_str();
    while (ok && *rest) {
        sqlite3_stmt* raw = nullptr;
        ok = sqlite3_prepare_v2(db_, rest, -1, &raw, &rest) == SQLITE_OK;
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
    RunQueuedRows();
    return ExecuteUtf8("SELECT 1");
}

bool ItemDatabase::LastFailed() {
    std::lock_guard<std::mutex> guard(mutex_);
    RunQueuedRows();
    return lastFailed_;
}

bool ItemDatabase::ExecuteUtf8(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// One statement and nothing after it but blanks, comments and semicolons: a text that tries to
// append a second statement is refused as a whole.
sqlite3_stmt* ItemDatabase::PrepareSingle(const char16_t* sql) {
    const std::string text = SqlText(sql);
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), int(text.size() + 1), &raw, &tail) != SQLITE_OK || !raw) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    Statement stmt(raw);
    if (tail && *tail) {
        sqlite3_stmt* next = nullptr;
        int rc = sqlite3_prepare_v2(db_, tail, -1, &next, nullptr);
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || next) return nullptr;
    }
    return stmt.release();
}
bool ItemDatabase::Record(bool ok) {
    lastFailed_ = !ok;
    return ok;
}
