// The keys of one column that the checker has sent into its database, kept as 32-bit fingerprints
// (4 to 8 bytes a key), so that a key never sent is known to be missing from the database without
// asking it. Two keys may share a fingerprint: a key then seems sent when it was not, and the
// database is asked, as without the filter.
//
// The database compares its texts after converting them to UTF-8, which keeps texts apart unless
// one holds a surrogate or U+FFFD (a malformed pair can convert to the same bytes as another
// text, or swallow the quote after it). Such a key is always looked up, and once one has been sent
// the filter answers "maybe" for every key until it is cleared.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

class CDatabaseKeyFilter {
public:
    void Add(std::u16string_view key);
    // False only when an equal key was provably never sent.
    bool MayHold(std::u16string_view key) const;
    // For a new, empty database.
    void Clear();

private:
    static uint32_t Fingerprint(std::u16string_view key);  // never 0, which marks a free slot
    void Insert(uint32_t fingerprint);
    void Grow();

    std::vector<uint32_t> m_slots;  // open addressing; the size is 0 or a power of two
    size_t m_nCount = 0;            // distinct fingerprints held
    bool m_bUnsure = false;         // a key that may convert ambiguously was sent
};
