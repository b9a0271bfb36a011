#include "WriteOverlay.h"

#include <algorithm>
#include <cstring>

namespace mapi::pst {

namespace {
constexpr size_t kRunCost = 64;  // a map node and the run's own bookkeeping

uint64_t EndOf(const WriteOverlay::Runs::value_type& run) { return run.first + run.second.size(); }

// The first run that ends past `offset`.
template <class Map>
auto FirstPast(Map& runs, uint64_t offset) {
    auto it = runs.upper_bound(offset);
    if (it != runs.begin() && EndOf(*std::prev(it)) > offset) --it;
    return it;
}
}  // namespace

// The run takes the bytes it is given: blocks and pages are built for the write and not copied.
void WriteOverlay::Put(uint64_t offset, Bytes data) {
    if (data.empty()) return;
    Cut(offset, data.size());
    memory_ += data.size() + kRunCost;
    runs_.emplace(offset, std::move(data));
}

// Runs reaching in from either side keep their parts outside the range.
void WriteOverlay::Cut(uint64_t offset, uint64_t size) {
    uint64_t end = offset + size;
    for (auto it = FirstPast(runs_, offset); it != runs_.end() && it->first < end;) {
        Bytes& run = it->second;
        uint64_t at = it->first, stop = EndOf(*it);
        if (stop > end) {
            runs_.emplace_hint(std::next(it), end, Bytes(run.begin() + long(end - at), run.end()));
            memory_ += size_t(stop - end) + kRunCost;
        }
        if (at < offset) {
            memory_ -= run.size() - size_t(offset - at);
            run.resize(size_t(offset - at));
            ++it;
        } else {
            memory_ -= run.size() + kRunCost;
            it = runs_.erase(it);
        }
    }
}

bool WriteOverlay::Holds(uint64_t offset, size_t size) const {
    auto it = runs_.upper_bound(offset);
    return it != runs_.begin() && EndOf(*std::prev(it)) >= offset + size;
}

void WriteOverlay::LayOver(uint64_t offset, uint8_t* data, size_t size) const {
    uint64_t end = offset + size;
    for (auto it = FirstPast(runs_, offset); it != runs_.end() && it->first < end; ++it) {
        uint64_t from = std::max(offset, it->first), to = std::min(end, EndOf(*it));
        std::memcpy(data + (from - offset), it->second.data() + (from - it->first), size_t(to - from));
    }
}

void WriteOverlay::Clear() {
    runs_.clear();
    memory_ = 0;
}

}  // namespace mapi::pst
