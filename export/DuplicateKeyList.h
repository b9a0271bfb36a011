// A list of cleaned keys in the order added (a key added twice is there twice).
#pragma once
#include <algorithm>
#include <deque>

#include "CString.h"

class CDuplicateKeyList {
public:
    CDuplicateKeyList() = default;
    CDuplicateKeyList(const CDuplicateKeyList&) = delete;
    CDuplicateKeyList& operator=(const CDuplicateKeyList&) = delete;

    void AddTail(const CString& key) { m_keys.push_back(key); }
    bool Contains(const CString& key) const { return std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end(); }
    void RemoveAll() { m_keys.clear(); }
    int GetCount() const { return int(m_keys.size()); }
    const CString& GetAt(int index) const { return m_keys[size_t(index)]; }

private:
    std::deque<CString> m_keys;
};
