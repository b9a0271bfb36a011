#include "StatementCache.h"

StatementCache::~StatementCache() {
    for (auto& entry : entries_) sqlite3_finalize(entry.second);
}

bool StatementCache::Find(const std::u16string& shape, sqlite3_stmt*& statement) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first != shape) continue;
        entries_.splice(entries_.begin(), entries_, it);
        statement = it->second;
        return true;
    }
    return false;
}

void StatementCache::Add(std::u16string shape, sqlite3_stmt* statement) {
    if (entries_.size() == kCapacity) {
        sqlite3_finalize(entries_.back().second);
        entries_.pop_back();
    }
    entries_.emplace_front(std::move(shape), statement);
}
