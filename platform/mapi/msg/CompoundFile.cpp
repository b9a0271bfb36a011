#include "CompoundFile.h"

#include <algorithm>
#include <cstring>

#include "MsgErrors.h"

namespace mapi::cfb {

namespace {
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 128;
constexpr size_t kHeaderDifatEntries = 109;
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum : uint8_t { kTypeUnused = 0, kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };

std::string FoldedKey(const std::u16string& name) {
    std::string key;
    key.reserve(name.size());
    for (char16_t c : name) {
        if (c >= u'A' && c <= u'Z') key.push_back(char(c - u'A' + 'a'));
        else if (c < 0x80) key.push_back(char(c));
        else key.push_back('?');
    }
    return key;
}

std::string Printable(const Entry& e) { return "'" + e.key + "'"; }
}  // namespace

// Links of the directory's red-black trees, kept only while the tree is walked.
struct Links {
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    uint8_t type = kTypeUnused;
};

CompoundFile::CompoundFile(const uint8_t* data, size_t size) : data_(data), size_(size) {
    // Legitimate streams never hold more than the file; the slack covers re-reads by callers.
    budget_ = 4 * uint64_t(size) + (1u << 20);
    ReadHeader();
    ReadFat();
    ReadDirectory();
}

void CompoundFile::ReadHeader() {
    if (size_ < kHeaderSize || std::memcmp(data_, kSignature, sizeof kSignature) != 0)
        ThrowCorrupt("not a compound file (no compound file signature)");
    if (ReadLE16(data_ + 0x1C) != 0xFFFE) ThrowCorrupt("not a compound file (wrong byte order mark)");
    sectorShift_ = ReadLE16(data_ + 0x1E);
    miniShift_ = ReadLE16(data_ + 0x20);
    if (sectorShift_ != 9 && sectorShift_ != 12) ThrowCorrupt("unsupported sector size");
    if (miniShift_ < 2 || miniShift_ >= sectorShift_) ThrowCorrupt("unsupported mini sector size");
    fatSectors_ = ReadLE32(data_ + 0x2C);
    firstDirSector_ = ReadLE32(data_ + 0x30);
    miniCutoff_ = ReadLE32(data_ + 0x38);
    if (miniCutoff_ == 0 || miniCutoff_ > (1u << 20)) miniCutoff_ = 4096;
    firstMiniFatSector_ = ReadLE32(data_ + 0x3C);
    miniFatSectors_ = ReadLE32(data_ + 0x40);
    firstDifatSector_ = ReadLE32(data_ + 0x44);
    difatSectors_ = ReadLE32(data_ + 0x48);
    if (size_ <= (size_t(1) << sectorShift_)) ThrowCorrupt("truncated (no sectors after the header)");
}

uint32_t CompoundFile::SectorCount() const {
    size_t sector = size_t(1) << sectorShift_;
    uint64_t count = (uint64_t(size_) - sector + sector - 1) >> sectorShift_;
    return uint32_t(std::min<uint64_t>(count, 0xFFFFFFFAu));
}

const uint8_t* CompoundFile::Sector(uint32_t sector, size_t& available) const {
    uint64_t offset = (uint64_t(sector) + 1) << sectorShift_;
    if (offset >= size_) return nullptr;
    available = size_t(std::min<uint64_t>(uint64_t(1) << sectorShift_, size_ - offset));
    return data_ + offset;
}

void CompoundFile::ReadFat() {
    const uint32_t sectors = SectorCount();
    if (fatSectors_ == 0) ThrowCorrupt("the sector allocation table is empty");
    if (fatSectors_ > sectors) ThrowCorrupt("the sector allocation table claims more sectors than the file holds");
    std::vector<uint32_t> fatSectorIds;
    fatSectorIds.reserve(fatSectors_);
    for (size_t i = 0; i < kHeaderDifatEntries && fatSectorIds.size() < fatSectors_; ++i)
        fatSectorIds.push_back(ReadLE32(data_ + 0x4C + 4 * i));

    // Further FAT sector numbers sit in a chain of DIFAT sectors; each ends with the next one.
    const uint32_t perSector = (1u << sectorShift_) / 4;
    std::vector<bool> seen(sectors, false);
    uint32_t difat = firstDifatSector_;
    for (uint32_t n = 0; fatSectorIds.size() < fatSectors_; ++n) {
        if (difat == kEndOfChain || difat == kFreeSector || n >= difatSectors_)
            ThrowCorrupt("the sector allocation table is incomplete (DIFAT chain ends early)");
        if (difat >= sectors) ThrowCorrupt("truncated (a DIFAT sector lies beyond the end of the file)");
        if (seen[difat]) ThrowCorrupt("sector chain loops (DIFAT)");
        seen[difat] = true;
        size_t available = 0;
        const uint8_t* p = Sector(difat, available);
        if (!p || available < (size_t(1) << sectorShift_)) ThrowCorrupt("truncated (DIFAT sector cut off)");
        for (uint32_t i = 0; i + 1 < perSector && fatSectorIds.size() < fatSectors_; ++i)
            fatSectorIds.push_back(ReadLE32(p + 4 * i));
        difat = ReadLE32(p + 4 * (perSector - 1));
    }

    fat_.assign(size_t(fatSectors_) * perSector, kFreeSector);
    for (size_t k = 0; k < fatSectorIds.size(); ++k) {
        size_t available = 0;
        const uint8_t* p = fatSectorIds[k] < sectors ? Sector(fatSectorIds[k], available) : nullptr;
        if (!p) ThrowCorrupt("the sector allocation table lists a sector outside the file");
        for (size_t i = 0; i + 4 <= available; i += 4) fat_[k * perSector + i / 4] = ReadLE32(p + i);
    }
    visitStamp_.assign(fat_.size(), 0);
}

std::vector<uint32_t> CompoundFile::Chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t maxSectors,
                                          const char* what) {
    std::vector<uint32_t> chain;
    if (visitStamp_.size() < table.size()) visitStamp_.resize(table.size(), 0);
    if (++stamp_ == 0) {  // the marks wrapped around: start afresh
        std::fill(visitStamp_.begin(), visitStamp_.end(), 0);
        stamp_ = 1;
    }
    for (uint32_t cur = start; cur != kEndOfChain && chain.size() < maxSectors; cur = table[cur]) {
        if (cur >= table.size()) ThrowCorrupt(std::string("broken sector chain (") + what + ")");
        if (visitStamp_[cur] == stamp_) ThrowCorrupt(std::string("sector chain loops (") + what + ")");
        visitStamp_[cur] = stamp_;
        chain.push_back(cur);
    }
    return chain;
}

void CompoundFile::ReadDirectory() {
    std::vector<uint32_t> chain = Chain(fat_, firstDirSector_, SectorCount(), "directory");
    if (chain.empty()) ThrowCorrupt("the directory is missing");
    const size_t perSector = (size_t(1) << sectorShift_) / kEntrySize;
    entries_.resize(chain.size() * perSector);
    std::vector<Links> links(entries_.size());
    for (size_t s = 0; s < chain.size(); ++s) {
        size_t available = 0;
        const uint8_t* sector = Sector(chain[s], available);
        if (!sector) ThrowCorrupt("truncated (a directory sector lies beyond the end of the file)");
        for (size_t i = 0; i < perSector && (i + 1) * kEntrySize <= available; ++i) {
            const uint8_t* p = sector + i * kEntrySize;
            Entry& e = entries_[s * perSector + i];
            Links& l = links[s * perSector + i];
            l.type = p[0x42];
            if (l.type != kTypeStorage && l.type != kTypeStream && l.type != kTypeRoot) {
                l.type = kTypeUnused;
                continue;
            }
            size_t nameBytes = std::min<size_t>(ReadLE16(p + 0x40), 64);
            e.name = BytesLEToUtf16(p, nameBytes);
            while (!e.name.empty() && e.name.back() == 0) e.name.pop_back();
            e.key = FoldedKey(e.name);
            e.isStorage = l.type != kTypeStream;
            std::memcpy(e.clsid.data(), p + 0x50, 16);
            e.startSector = ReadLE32(p + 0x74);
            // Version 3 files keep only 32 bits of the size; the high half may hold garbage.
            e.size = sectorShift_ == 9 ? ReadLE32(p + 0x78) : ReadLE64(p + 0x78);
            l.left = ReadLE32(p + 0x44);
            l.right = ReadLE32(p + 0x48);
            l.child = ReadLE32(p + 0x4C);
        }
    }
    if (links[0].type != kTypeRoot) ThrowCorrupt("the directory has no root entry");

    // Walk each storage's tree in order; an entry reached twice is ignored, so loops in the
    // directory cannot recurse forever and every entry has a single parent.
    std::vector<bool> reached(entries_.size(), false);
    reached[0] = true;
    std::vector<EntryId> storages{0};
    while (!storages.empty()) {
        EntryId storage = storages.back();
        storages.pop_back();
        std::vector<uint32_t> stack;
        uint32_t node = links[storage].child;
        while (true) {
            while (node < entries_.size() && !reached[node] && links[node].type != kTypeUnused &&
                   links[node].type != kTypeRoot) {
                reached[node] = true;
                stack.push_back(node);
                node = links[node].left;
            }
            if (stack.empty()) break;
            node = stack.back();
            stack.pop_back();
            entries_[storage].children.push_back(node);
            if (entries_[node].isStorage) storages.push_back(node);
            node = links[node].right;
        }
    }
}

std::optional<EntryId> CompoundFile::Child(EntryId storage, std::string_view key) const {
    for (EntryId id : At(storage).children)
        if (entries_[id].key == key) return id;
    return std::nullopt;
}

void CompoundFile::Charge(uint64_t bytes) {
    if (bytes > budget_) ThrowCorrupt("streams overlap (they hold more data than the file)");
    budget_ -= bytes;
}

Bytes CompoundFile::ReadChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t size, bool mini) {
    const uint32_t shift = mini ? miniShift_ : sectorShift_;
    const uint64_t unit = uint64_t(1) << shift;
    std::vector<uint32_t> chain = Chain(table, start, (size + unit - 1) / unit, mini ? "mini stream" : "stream");
    if (chain.size() * unit < size) ThrowCorrupt("truncated (a stream is shorter than its recorded size)");
    Bytes out;
    out.reserve(size_t(size));
    for (uint32_t sector : chain) {
        size_t want = size_t(std::min<uint64_t>(unit, size - out.size()));
        if (mini) {
            uint64_t offset = uint64_t(sector) << shift;
            if (offset + want > miniStream_.size()) ThrowCorrupt("truncated (a mini sector lies beyond the mini stream)");
            out.insert(out.end(), miniStream_.begin() + offset, miniStream_.begin() + offset + want);
        } else {
            size_t available = 0;
            const uint8_t* p = Sector(sector, available);
            if (!p) ThrowCorrupt("truncated (a sector lies beyond the end of the file)");
            out.insert(out.end(), p, p + std::min(want, available));
            out.resize(out.size() + (want - std::min(want, available)), 0);  // a cut-off last sector
        }
    }
    return out;
}

Bytes CompoundFile::ReadStream(EntryId stream) {
    const Entry& e = At(stream);
    if (e.isStorage) ThrowCorrupt("a storage " + Printable(e) + " was read as a stream");
    if (e.size == 0) return {};
    if (e.size > size_) ThrowCorrupt("stream " + Printable(e) + " claims more bytes than the whole file");
    Charge(e.size);
    if (e.size >= miniCutoff_) return ReadChain(fat_, e.startSector, e.size, false);

    if (!miniLoaded_) {
        miniLoaded_ = true;
        const Entry& root = entries_[0];
        if (root.size > size_) ThrowCorrupt("the mini stream claims more bytes than the whole file");
        Charge(root.size);
        miniStream_ = ReadChain(fat_, root.startSector, root.size, false);
        std::vector<uint32_t> chain = Chain(fat_, firstMiniFatSector_, SectorCount(), "mini FAT");
        miniFat_.reserve(chain.size() * ((size_t(1) << sectorShift_) / 4));
        for (uint32_t sector : chain) {
            size_t available = 0;
            const uint8_t* p = Sector(sector, available);
            if (!p) ThrowCorrupt("truncated (a mini FAT sector lies beyond the end of the file)");
            for (size_t i = 0; i + 4 <= available; i += 4) miniFat_.push_back(ReadLE32(p + i));
        }
    }
    return ReadChain(miniFat_, e.startSector, e.size, true);
}

}  // namespace mapi::cfb
