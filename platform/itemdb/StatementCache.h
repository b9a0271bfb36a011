// The compiled statements of one connection by the shape of their text, the most recently used
// first. A shape that does not compile is remembered as such.
#pragma once
#include <sqlite3.h>

#include <list>
#include <string>
#include <utility>

class StatementCache {
public:
    StatementCache() = default;
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // True when the shape is known; `statement` is then its statement, or null when it does not
    // compile.
    bool Find(const std::u16string& shape, sqlite3_stmt*& statement);
    // Takes over the statement (which may be null).
    void Add(std::u16string shape, sqlite3_stmt* statement);

private:
    static constexpr size_t kCapacity = 16;
    std::list<std::pair<std::u16string, sqlite3_stmt*>> entries_;
};
