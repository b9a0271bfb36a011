#include "StatementCache.h"

namespace {
void Finalize(StatementCache::Entry& entry) {
    sqlite3_finalize(entry.statement);
    sqlite3_finalize(entry.group);
}
}  // namespace

StatementCache::~StatementCache() {
    for (Entry& entry : entries_) Finalize(entry);
}

StatementCache::Entry& StatementCache::MoveToFront(std::list<Entry>::iterator it) {
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front();
}

StatementCache::Entry* StatementCache::FindMatching(const char16_t* sql, std::vector<std::u16string>& values) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (MatchSqlShape(sql, it->shape, values)) return &MoveToFront(it);
    }
    return nullptr;
}

StatementCache::Entry* StatementCache::Find(const SqlShape& shape) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->shape.text == shape.text && it->shape.holes == shape.holes) return &MoveToFront(it);
    }
    return nullptr;
}

StatementCache::Entry& StatementCache::Add(const SqlShape& shape, sqlite3_stmt* statement) {
    if (entries_.size() == kCapacity) {
        Finalize(entries_.back());
        entries_.pop_back();
    }
    Entry entry;
    entry.shape.text = shape.text;
    entry.shape.holes = shape.holes;
    entry.statement = statement;
    entries_.push_front(std::move(entry));
    return entries_.front();
}

void StatementCache::ForgetGroups() {
    for (Entry& entry : entries_) {
        sqlite3_finalize(entry.group);
        entry.group = nullptr;
        entry.groupTried = false;
    }
}
