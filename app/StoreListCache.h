// The store-list cache of the mailbox picker: for each profile, the names of the mailbox stores
// listed at the last export to it, so that the next export need not enumerate the stores again.
// One file per profile in the StoreList folder of the per-user data folder, holding a 4-byte
// little-endian count and then each name as a tagged UTF-16 string of the record files.
#pragma once
#include <vector>

#include "CString.h"

// a and b interleaved, character by character, the shorter one repeated beside the longer one:
// ("Outlook", "ProfileAL") gives "POruotflioloekAOLu".
CString InterleaveText(const CString& a, const CString& b);

// The cache file of a profile; "" for an empty key. The StoreList folder is created when missing.
// The file name comes from the key alone and never leaves that folder: it has no separators or
// control characters, and a name too long for the file system keeps a prefix and a digest.
CString StoreListCachePath(const CString& cacheKey);

// The names of the file in order. A file that is missing, or whose count is below 2, gives none;
// a damaged file gives the names before the damage.
std::vector<CString> ReadStoreListCache(const CString& path);

// Replaces the file with the names (created owner-only). Failures are not reported: the cache is
// only an aid, and a missing or damaged file makes the picker list the stores afresh.
void WriteStoreListCache(const CString& path, const std::vector<CString>& names);
