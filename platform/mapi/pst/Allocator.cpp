#include "Allocator.h"

#include <algorithm>

#include "Codec.h"
#include "Pages.h"

namespace mapi::pst {

namespace {
static_assert(MapBits::kCount == kSlotsPerAMap);
size_t MapDataOffset(const Form& f) { return f.unicode ? 0 : 4; }  // the ANSI form pads map pages
constexpr size_t kMaxCachedMaps = 2048;
}  // namespace

Allocator::Allocator(PstFile& file, Header& header, uint64_t sizeLimit)
    : file_(file), header_(header), limit_(sizeLimit ? std::min(sizeLimit, header.form.DefaultLimit()) : header.form.DefaultLimit()) {}

std::vector<std::pair<uint64_t, uint8_t>> Allocator::FixedPages(uint64_t index) {
    uint64_t base = AMapOffset(index);
    std::vector<std::pair<uint64_t, uint8_t>> pages{{base, kPageAMap}};
    if (index % 8 == 0) pages.push_back({base + kPageSize, kPagePMap});
    if (index >= kFMapFirstAMap && (index - kFMapFirstAMap) % kFMapEvery == 0) pages.push_back({base + 2 * kPageSize, kPageFMap});
    if (index >= kFPMapFirstAMap && (index - kFPMapFirstAMap) % kFPMapEvery == 0) pages.push_back({base + 2 * kPageSize, kPageFPMap});
    return pages;
}

Allocator::MapPage& Allocator::Page(uint64_t index) {
    auto it = cache_.find(index);
    if (it != cache_.end()) return it->second;
    const Form& f = header_.form;
    uint64_t ib = AMapOffset(index);
    Bytes raw = file_.Read(ib, kPageSize);
    CheckPage(f, raw, kPageAMap, ib, ib, "allocation map");
    MapPage page;
    page.bits.Load(&raw[MapDataOffset(f)]);
    return cache_.emplace(index, std::move(page)).first->second;
}

void Allocator::UpdateRun(uint64_t index, const MapPage& page) {
    MapBits::Summary sum = page.bits.Summarize();
    freeSlots_ = freeSlots_ - freeCount_[index] + sum.freeSlots;
    freeCount_[index] = sum.freeSlots;
    longestRun_[index] = sum.longestRun;
    freePages_[index] = sum.freePages;
}

void Allocator::WriteFixedPages(uint64_t index) {
    const Form& f = header_.form;
    for (auto [ib, type] : FixedPages(index)) {
        if (type == kPageAMap) continue;
        // The page maps of old clients are kept in place: all space reads as taken to them.
        Bytes data(f.PageDataSize(), 0);
        if (type == kPagePMap) std::fill(data.begin() + long(MapDataOffset(f)), data.begin() + long(MapDataOffset(f) + 496), 0xFF);
        file_.Write(ib, MakePage(f, type, data, ib, ib));
    }
}

void Allocator::InitNew() {
    header_.fileEof = kFirstAMap;
    Grow();
}

// The new map interval becomes part of the engine's state only once its map pages are on disk:
// a failed growth leaves the allocator and the file as they were.
void Allocator::Grow() {
    uint64_t index = longestRun_.size();
    uint64_t base = AMapOffset(index);
    if (base + kAMapSpan > limit_)
        throw MapiError(MAPI_E_STORE_FULL, "The PST file has reached its size limit of " + std::to_string(limit_) +
                                               " bytes: MAPI_E_STORE_FULL (0x8004060C)");
    MapPage page;
    for (auto [ib, type] : FixedPages(index)) {
        (void)type;
        page.bits.SetRange((ib - base) / kSlot, (ib - base + kPageSize) / kSlot, true);
    }
    uint64_t sizeBefore = file_.Size();
    try {
        file_.Resize(base + kAMapSpan);
        WritePage(index, page);
        WriteFixedPages(index);
        file_.Flush();
    } catch (...) {
        file_.Forget(base, kAMapSpan);
        try {
            file_.Resize(sizeBefore);
        } catch (...) {
        }
        throw;
    }
    longestRun_.push_back(0);
    freeCount_.push_back(0);
    freePages_.push_back(0);
    stale_.push_back(0);
    MapPage& stored = cache_[index] = std::move(page);
    UpdateRun(index, stored);
    header_.fileEof = base + kAMapSpan;
    header_.lastAMap = base;
}

void Allocator::LoadFromMaps() {
    PST_REQUIRE(header_.fileEof >= kFirstAMap + kAMapSpan, "the file end in the header is before the first allocation map");
    PST_REQUIRE(file_.Size() >= header_.fileEof, "the file is shorter than its header says");
    uint64_t count = (header_.fileEof - kFirstAMap + kAMapSpan - 1) / kAMapSpan;
    longestRun_.assign(count, 0);
    freeCount_.assign(count, 0);
    freePages_.assign(count, 0);
    stale_.assign(count, 0);
    staleList_.clear();
    freeSlots_ = 0;
    for (uint64_t i = 0; i < count; ++i) {
        UpdateRun(i, Page(i));
        TrimCache();
    }
}

void Allocator::Rebuild(const std::function<void(const std::function<void(uint64_t, uint64_t)>&)>& walk) {
    PST_REQUIRE(header_.fileEof >= kFirstAMap + kAMapSpan, "the file end in the header is before the first allocation map");
    uint64_t count = (header_.fileEof - kFirstAMap + kAMapSpan - 1) / kAMapSpan;
    cache_.clear();
    longestRun_.assign(count, 0);
    freeCount_.assign(count, 0);
    freePages_.assign(count, 0);
    stale_.assign(count, 0);
    staleList_.clear();
    freeSlots_ = 0;
    for (uint64_t i = 0; i < count; ++i) {
        MapPage page;
        page.dirty = true;
        cache_[i] = std::move(page);
        for (auto [ib, type] : FixedPages(i)) {
            (void)type;
            SetRange(ib, kPageSize, true);
        }
    }
    walk([this](uint64_t ib, uint64_t size) {
        PST_REQUIRE(ib >= kFirstAMap && ib + size <= header_.fileEof, "a block or page lies outside the file (" + Hex(ib) + ")");
        SetRange(ib, size, true);
    });
    RefreshStale();
}

// The summaries of changed pages are brought up to date once per transaction, not per change.
void Allocator::RefreshStale() {
    for (uint64_t index : staleList_) {
        UpdateRun(index, Page(index));
        stale_[index] = 0;
    }
    staleList_.clear();
}

void Allocator::SetRange(uint64_t ib, uint64_t size, bool used) {
    uint64_t first = (ib - kFirstAMap) / kSlot, last = (ib + size - kFirstAMap + kSlot - 1) / kSlot;
    for (uint64_t s = first; s < last;) {
        uint64_t index = s / kSlotsPerAMap;
        MapPage& page = Page(index);
        uint64_t end = std::min(last, (index + 1) * kSlotsPerAMap);
        page.bits.SetRange(s % kSlotsPerAMap, end - index * kSlotsPerAMap, used);
        s = end;
        page.dirty = true;
        if (!stale_[index]) {
            stale_[index] = 1;
            staleList_.push_back(index);
        }
    }
}

bool Allocator::IsUsed(uint64_t ib) {
    uint64_t s = (ib - kFirstAMap) / kSlot;
    return Page(s / kSlotsPerAMap).bits.Test(s % kSlotsPerAMap);
}

bool Allocator::TryAllocateIn(uint64_t index, uint64_t slots, uint64_t alignSlots, uint64_t& ib) {
    if (!stale_[index] && longestRun_[index] < slots) return false;
    if (!stale_[index] && alignSlots == 8 && slots == 8 && freePages_[index] == 0) return false;
    uint64_t slot = Page(index).bits.FindRun(slots, alignSlots);
    if (slot >= kSlotsPerAMap) return false;
    ib = AMapOffset(index) + slot * kSlot;
    return true;
}

uint64_t Allocator::Allocate(uint64_t slots, uint64_t alignSlots) {
    uint64_t ib = 0;
    uint64_t n = longestRun_.size();
    bool found = false;
    for (uint64_t k = 0; k < n && !found; ++k) {
        uint64_t index = (cursor_ + k) % n;
        if (TryAllocateIn(index, slots, alignSlots, ib)) found = true, cursor_ = index;
    }
    if (!found) {
        Grow();
        cursor_ = longestRun_.size() - 1;
        if (!TryAllocateIn(cursor_, slots, alignSlots, ib)) ThrowCorrupt("a new allocation map has no room");
    }
    SetRange(ib, slots * kSlot, true);
    txAllocated_.push_back({ib, slots * kSlot});
    if (!file_.Durable()) fresh_.insert(ib);
    TrimCache();
    return ib;
}

uint64_t Allocator::AllocateBlock(uint64_t diskSize) { return Allocate(Align(diskSize, kSlot) / kSlot, 1); }
uint64_t Allocator::AllocatePage() { return Allocate(kPageSize / kSlot, kPageSize / kSlot); }

void Allocator::Free(uint64_t ib, uint64_t size) {
    if (ib < kFirstAMap || ib + size > header_.fileEof) return;  // nothing of ours to give back
    txFreed_.push_back({ib, size});
}

void Allocator::Commit(bool wroteOut) {
    for (auto [ib, size] : txFreed_) {
        if (wroteOut || fresh_.erase(ib)) {
            SetRange(ib, size, false);
            file_.Forget(ib, size);
        } else {
            pinned_.push_back({ib, size});
        }
    }
    if (wroteOut) {
        for (auto [ib, size] : pinned_) SetRange(ib, size, false);
        for (auto [ib, size] : kept_) SetRange(ib, size, false);
        pinned_.clear();
        kept_.clear();
        fresh_.clear();
    }
    txFreed_.clear();
    txAllocated_.clear();
    RefreshStale();
    TrimCache();
}

void Allocator::KeepUntilNextCommit() {
    kept_.insert(kept_.end(), txAllocated_.begin(), txAllocated_.end());
    txAllocated_.clear();
    txFreed_.clear();
    fresh_.clear();
}

void Allocator::Abort() {
    for (auto [ib, size] : txAllocated_) {
        SetRange(ib, size, false);
        file_.Forget(ib, size);
        fresh_.erase(ib);
    }
    RefreshStale();
    txFreed_.clear();
    txAllocated_.clear();
}

void Allocator::WritePage(uint64_t index, MapPage& page) {
    const Form& f = header_.form;
    Bytes data(f.PageDataSize(), 0);
    page.bits.Store(&data[MapDataOffset(f)]);
    uint64_t ib = AMapOffset(index);
    file_.Write(ib, MakePage(f, kPageAMap, data, ib, ib));
    page.dirty = false;
}

void Allocator::TrimCache() {
    if (cache_.size() <= kMaxCachedMaps || !txAllocated_.empty() || !txFreed_.empty()) return;
    RefreshStale();
    for (auto& [index, page] : cache_)
        if (page.dirty) WritePage(index, page);
    cache_.clear();
}

void Allocator::WriteDList() {
    const Form& f = header_.form;
    if (!f.unicode) return;
    std::vector<uint64_t> order(longestRun_.size());
    for (uint64_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](uint64_t a, uint64_t b) { return freeCount_[a] > freeCount_[b]; });
    size_t count = std::min<size_t>(order.size(), 119);
    Bytes data(f.PageDataSize(), 0);
    data[0] = 0x01;  // back-fill complete
    data[1] = uint8_t(count);
    PutLE32(&data[4], uint32_t(cursor_));
    for (size_t i = 0; i < count; ++i)
        PutLE32(&data[8 + 4 * i], uint32_t(order[i] & 0xFFFFF) | (uint32_t(std::min<uint16_t>(freeCount_[order[i]], 0xFFF)) << 20));
    Bid bid = header_.nextPageBid;
    header_.nextPageBid += 4;
    file_.Write(kDListOffset, MakePage(f, kPageDList, data, kDListOffset, bid));
}

void Allocator::Flush() {
    RefreshStale();
    for (auto& [index, page] : cache_)
        if (page.dirty) WritePage(index, page);
    WriteDList();
    header_.amapFree = FreeBytes();
    header_.pmapFree = 0;
}

}  // namespace mapi::pst
