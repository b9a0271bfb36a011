/*
 * Hashes keys to 32-bit fingerprints and keeps them in an open-addressing table. Adding and
 * testing walk from the same start slot towards the next free one, so clearing a single slot would
 * cut off entries behind it.
 */
#include "KeyFingerprints.h"

#include <functional>

namespace {
constexpr size_t kFirstSlots = 1024;
}  // namespace

uint32_t CKeyFingerprints::Fingerprint(std::u16string_view key) {
    const uint64_t hash = std::hash<std::u16string_view>()(key);
    const uint32_t fingerprint = uint32_t(hash ^ (hash >> 32));
    return fingerprint ? fingerprint : 1;
}

void CKeyFingerprints::Add(std::u16string_view key) { Insert(Fingerprint(key)); }

bool CKeyFingerprints::MayHold(std::u16string_view key) const {
    if (m_slots.empty()) return false;
    const uint32_t fingerprint = Fingerprint(key);
    const size_t mask = m_slots.size() - 1;
    for (size_t at = fingerprint & mask;; at = (at + 1) & mask) {
        if (m_slots[at] == fingerprint) return true;
        if (m_slots[at] == 0) return false;
    }
}

void CKeyFingerprints::Clear() {
    m_slots = std::vector<uint32_t>();
    m_nCount = 0;
}

// At most 3/4 of the slots are used, so a search meets a free slot soon.
void CKeyFingerprints::Insert(uint32_t fingerprint) {
    // With 1024 slots 768 fingerprints fit, and the next insert doubles the table, since 769 * 4 =
    // 3076 exceeds 3072. An empty table grows here before the mask is taken.
    if ((m_nCount + 1) * 4 > m_slots.size() * 3) Grow();
    const size_t mask = m_slots.size() - 1;
    size_t at = fingerprint & mask;
    for (; m_slots[at] != 0; at = (at + 1) & mask) {
        if (m_slots[at] == fingerprint) return;
    }
    m_slots[at] = fingerprint;
    ++m_nCount;
}

void CKeyFingerprints::Grow() {
    std::vector<uint32_t> old = std::move(m_slots);
    m_slots.assign(old.empty() ? kFirstSlots : old.size() * 2, 0);
    m_nCount = 0;
    // Start slots depend on the table size, so fingerprints are placed anew.
    for (uint32_t fingerprint : old) {
        if (fingerprint) Insert(fingerprint);
    }
}
