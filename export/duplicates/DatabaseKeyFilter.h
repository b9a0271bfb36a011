// The keys of one column that the checker has sent into its database, so that a key never sent
// is known to be missing from the database without asking it (every row there was sent by the
// checker). A key that only seems sent is looked up, as without the filter.
//
// The database compares its texts after converting them to UTF-8, which keeps texts apart unless
// one holds a surrogate or U+FFFD (a malformed pair can convert to the same bytes as another
// text, or swallow the quote after it). Such a key is always looked up, and once one has been sent
// the filter answers "maybe" for every key until it is cleared.
#pragma once
#include <string_view>

#include "KeyFingerprints.h"

class CDatabaseKeyFilter {
public:
    void Add(std::u16string_view key);
    // False only when an equal key was provably never sent.
    bool MayHold(std::u16string_view key) const;
    // For a new, empty database.
    void Clear();

private:
    CKeyFingerprints m_Sent;
    bool m_bUnsure = false;  // a key that may convert ambiguously was sent
};
