// One open database file of the item database library: an SQLite connection used by one thread
// at a time (its own mutex serialises the calls of all threads). Single inserts go in batched
// transactions, their rows kept in a row log until the batch is committed; a single-row insert
// into a plain key table is reported done once it is logged, and runs with the rows queued with
// it (sorted, so rows may get their row ids in another order), before any other call reads or
// changes the database.
#pragma once
#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "RowLog.h"
#include "SqlShape.h"
#include "StatementCache.h"

class ItemDatabase {
public:
    // Opens or creates the file and makes sure the table ItemLog exists. Null on failure.
    static std::shared_ptr<ItemDatabase> Open(const std::u16string& path);
    ~ItemDatabase();
    ItemDatabase(const ItemDatabase&) = delete;
    ItemDatabase& operator=(const ItemDatabase&) = delete;

    bool CreateKeyTable(std::u16string_view table);
    bool HasRow(const char16_t* sql);          // one read-only statement
    bool Execute(const char16_t* sql);         // one statement
    bool ExecuteAll(const char16_t* sql);      // several statements, in one transaction
    bool Answers();
    bool LastFailed();

private:
    explicit ItemDatabase(sqlite3* db) : db_(db) {}
    bool Configure();
    void StartBatches(const std::string& file);
    bool RunLoggedRows();
    bool CommitBatch();
    bool RunStatement(const char16_t* sql);
    int32_t PragmaValue(const char* name);
    bool ExecuteUtf8(const std::string& sql);
    sqlite3_stmt* PrepareSingle(const char16_t* sql);
    bool StepShaped(const char16_t* sql, bool readOnly, int& rc);
    int RunBound(sqlite3_stmt* stmt, const std::u16string* values, size_t count, bool readOnly);
    bool QueueRow(const char16_t* sql);
    void RunQueuedRows();
    void SortQueuedRows(size_t rows, size_t count);
    void MakeGroupStatement(StatementCache::Entry& entry);
    bool IsPlainKeyTable(const std::string& name);
    bool Record(bool ok);

    std::mutex mutex_;
    sqlite3* const db_;
    StatementCache statements_;  // guarded by mutex_; before db_ is closed
    SqlShape shape_;             // guarded by mutex_: the buffers of the statement being run
    std::vector<std::string> utf8Values_;  // guarded by mutex_: its values in UTF-8
    bool lastFailed_ = false;  // guarded by mutex_
    RowLog rows_;              // guarded by mutex_, as are the batch fields
    uint32_t databaseId_ = 0, batch_ = 0;  // batch_: the number of the open (or next) batch
    bool inBatch_ = false;
    size_t batchRows_ = 0;
    // Logged rows of the open batch not run yet, all of one shape (guarded by mutex_).
    const StatementCache::Entry* queuedEntry_ = nullptr;
    size_t queued_ = 0;
    std::vector<std::u16string> queuedValues_;  // row after row
    std::vector<std::u16string> sortedValues_;  // the buffers of the queue while it is sorted
};
