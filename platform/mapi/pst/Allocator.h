// Free space of the file, kept in its allocation maps (one bit per 64 bytes). Space freed inside
// a transaction stays taken until the transaction has committed, so a commit never overwrites
// anything the previously committed trees still use. The maps themselves are written lazily:
// while a session writes, the header marks them invalid, and an interrupted session's maps are
// rebuilt from the trees on the next open.
#pragma once
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Header.h"
#include "MapBits.h"
#include "PstFile.h"

namespace mapi::pst {

class Allocator {
public:
    Allocator(PstFile& file, Header& header, uint64_t sizeLimit);

    void InitNew();                  // lays out the first map interval of a new file
    void LoadFromMaps();             // trusts the maps on disk
    // Starts from empty maps and lets `walk` mark every range the trees use.
    void Rebuild(const std::function<void(const std::function<void(uint64_t, uint64_t)>&)>& walk);

    uint64_t AllocateBlock(uint64_t diskSize);  // 64-byte aligned
    uint64_t AllocatePage();                    // 512-byte aligned
    void Free(uint64_t ib, uint64_t size);      // usable again after the commit

    // The transaction is committed: its frees become usable. A commit that was not written out
    // (a store that holds its writes) frees at once only what was allocated since the last
    // write-out; the rest the file's written state may still use until the next one.
    void Commit(bool wroteOut);
    void Abort();   // the transaction is dropped: its allocations become free again
    // The transaction failed after its header was written, so the disk may hold that header:
    // what the transaction wrote, what it freed, and what was allocated since the last write-out
    // stays taken until a later write-out succeeds.
    void KeepUntilNextCommit();
    // Writes every changed map page (and the density list of the Unicode form).
    void Flush();
    uint64_t FreeBytes() const { return freeSlots_ * kSlot; }

    // For the checker: whether the maps mark a slot as used.
    bool IsUsed(uint64_t ib);
    uint64_t AMapCount() const { return uint64_t(longestRun_.size()); }
    static uint64_t AMapOffset(uint64_t index) { return kFirstAMap + index * kAMapSpan; }
    // The fixed pages of map interval `index` (AMap, PMap, FMap, FPMap) as offset ranges.
    static std::vector<std::pair<uint64_t, uint8_t>> FixedPages(uint64_t index);

private:
    struct MapPage {
        MapBits bits;
        bool dirty = false;
    };
    MapPage& Page(uint64_t index);
    void SetRange(uint64_t ib, uint64_t size, bool used);
    uint64_t Allocate(uint64_t slots, uint64_t alignSlots);
    bool TryAllocateIn(uint64_t index, uint64_t slots, uint64_t alignSlots, uint64_t& ib);
    void Grow();
    void WritePage(uint64_t index, MapPage& page);
    void WriteFixedPages(uint64_t index);
    void WriteDList();
    void UpdateRun(uint64_t index, const MapPage& page);
    void RefreshStale();
    void TrimCache();

    PstFile& file_;
    Header& header_;
    uint64_t limit_;
    std::unordered_map<uint64_t, MapPage> cache_;
    std::vector<uint16_t> longestRun_;  // per map page, in slots
    std::vector<uint16_t> freeCount_;
    std::vector<uint16_t> freePages_;  // aligned free 512-byte pages per map page
    uint64_t freeSlots_ = 0;
    uint64_t cursor_ = 0;
    std::vector<uint8_t> stale_;        // per map page: its summary predates changes
    std::vector<uint64_t> staleList_;
    std::vector<std::pair<uint64_t, uint64_t>> txAllocated_, txFreed_, kept_;
    std::unordered_set<uint64_t> fresh_;                    // allocated since the last write-out, when not durable
    std::vector<std::pair<uint64_t, uint64_t>> pinned_;  // freed, but the written state may use them
};

}  // namespace mapi::pst
