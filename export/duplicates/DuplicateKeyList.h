// A list of cleaned keys in the order added (a key added twice is there twice), with an index so
// that asking whether it holds a key does not walk the list, and fingerprints of the keys in front
// of the index, so that a key it does not hold is told in one probe of a small table.
#pragma once
#include <deque>
#include <string_view>
#include <unordered_set>

#include "CString.h"
#include "KeyFingerprints.h"

class CDuplicateKeyList {
public:
    CDuplicateKeyList() = default;
    CDuplicateKeyList(const CDuplicateKeyList&) = delete;
    CDuplicateKeyList& operator=(const CDuplicateKeyList&) = delete;

    void AddTail(const CString& key) {
        m_keys.push_back(key);
        m_index.insert(std::u16string_view(m_keys.back().str()));
        m_fingerprints.Add(key.str());
    }
    // Exact comparison.
    bool Contains(const CString& key) const {
        return m_fingerprints.MayHold(key.str()) && m_index.count(std::u16string_view(key.str())) != 0;
    }
    void RemoveAll() {
        m_fingerprints.Clear();
        m_index.clear();
        m_keys.clear();
    }
    int GetCount() const { return int(m_keys.size()); }
    const CString& GetAt(int index) const { return m_keys[size_t(index)]; }

private:
    std::deque<CString> m_keys;  // a deque never moves its elements, so the views stay valid
    std::unordered_set<std::u16string_view> m_index;
    CKeyFingerprints m_fingerprints;
};
