#include "HeldFile.h"

#include <algorithm>
#include <cstring>

namespace mapi::pst {

namespace {
constexpr size_t kEntryCost = 64;  // what a held write costs beside its bytes
}

void HeldFile::Read(uint64_t offset, uint8_t* data, size_t size) {
    auto it = held_.upper_bound(offset);
    if (it != held_.begin()) {
        auto before = std::prev(it);
        if (before->first + before->second.size() >= offset + size) {
            std::memcpy(data, before->second.data() + (offset - before->first), size);
            return;
        }
        it = before;
    }
    if (it == held_.end() || it->first >= offset + size) return file_.Read(offset, data, size);
    // Partly held: the file's bytes with the held ones laid over them.
    file_.Read(offset, data, size);
    for (; it != held_.end() && it->first < offset + size; ++it) {
        uint64_t from = std::max(offset, it->first), to = std::min(offset + size, it->first + it->second.size());
        if (from < to) std::memcpy(data + (from - offset), it->second.data() + (from - it->first), size_t(to - from));
    }
}

Bytes HeldFile::Read(uint64_t offset, size_t size) {
    Bytes out(size);
    Read(offset, out.data(), size);
    return out;
}

void HeldFile::Write(uint64_t offset, Bytes data) {
    if (!hold_) return file_.Write(offset, data);
    if (data.empty()) return;
    Cut(offset, data.size());
    heldBytes_ += data.size() + kEntryCost;
    held_.emplace(offset, std::move(data));
}

void HeldFile::Forget(uint64_t offset, uint64_t size) {
    if (!held_.empty()) Cut(offset, size);
}

// Removes the held bytes of [offset, offset + size), keeping the parts of writes outside it.
void HeldFile::Cut(uint64_t offset, uint64_t size) {
    uint64_t end = offset + size;
    auto it = held_.upper_bound(offset);
    if (it != held_.begin() && std::prev(it)->first + std::prev(it)->second.size() > offset) --it;
    while (it != held_.end() && it->first < end) {
        uint64_t at = it->first;
        Bytes bytes = std::move(it->second);
        heldBytes_ -= bytes.size() + kEntryCost;
        it = held_.erase(it);
        uint64_t stop = at + bytes.size();
        if (at < offset) {
            held_.emplace(at, Bytes(bytes.begin(), bytes.begin() + long(offset - at)));
            heldBytes_ += size_t(offset - at) + kEntryCost;
        }
        if (stop > end) {
            it = held_.emplace(end, Bytes(bytes.begin() + long(end - at), bytes.end())).first;
            heldBytes_ += size_t(stop - end) + kEntryCost;
            ++it;
        }
    }
}

void HeldFile::WriteOut() {
    for (auto& [offset, bytes] : held_) file_.Write(offset, bytes);
    file_.Flush();
    held_.clear();
    heldBytes_ = 0;
}

}  // namespace mapi::pst
