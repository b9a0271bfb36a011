// The compiled statements of one connection by the shape of their text, the most recently used
// first. A shape that does not compile is remembered as such.
#pragma once
#include <sqlite3.h>

#include <list>
#include <string>
#include <vector>

#include "SqlShape.h"

class StatementCache {
public:
    struct Entry {
        SqlShape shape;                   // its text and holes; no values
        sqlite3_stmt* statement = nullptr;  // null when the shape does not compile
        // For an insert of one row: the same insert of several rows at once (ItemDatabase).
        sqlite3_stmt* group = nullptr;
        bool groupTried = false;
    };

    StatementCache() = default;
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The entry of the shape that `sql` has (MatchSqlShape), with `values` set to its literals;
    // null when the shape is not known. An entry stays valid until the next Add.
    Entry* FindMatching(const char16_t* sql, std::vector<std::u16string>& values);
    // The entry of the shape, or null when it is not known.
    Entry* Find(const SqlShape& shape);
    // Takes over the statement (which may be null); the shape's values are not kept.
    Entry& Add(const SqlShape& shape, sqlite3_stmt* statement);
    // Drops every group statement, to be made again: the schema they were made for may change.
    void ForgetGroups();

private:
    static constexpr size_t kCapacity = 16;
    Entry& MoveToFront(std::list<Entry>::iterator it);
    std::list<Entry> entries_;
};
