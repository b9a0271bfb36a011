// A set of keys kept as 32-bit fingerprints (4 to 8 bytes a key) in one flat table, to tell
// cheaply that a key was never added: a test usually touches one cache line. Two keys may share
// a fingerprint, so a key never added may seem added; the caller then asks what holds the keys.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

class CKeyFingerprints {
public:
    void Add(std::u16string_view key);
    // False only when no equal key was added.
    bool MayHold(std::u16string_view key) const;
    void Clear();

private:
    static uint32_t Fingerprint(std::u16string_view key);  // never 0, which marks a free slot
    void Insert(uint32_t fingerprint);
    void Grow();

    std::vector<uint32_t> m_slots;  // open addressing; the size is 0 or a power of two
    size_t m_nCount = 0;            // distinct fingerprints held
};
