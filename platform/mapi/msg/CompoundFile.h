// A read-only reader of the compound file format (the container of .msg files), working on
// bytes in memory. Every table, chain and stream it follows is checked against the size of the
// input, so damaged files end in a MapiError (MAPI_E_CORRUPT_DATA) instead of a hang or a crash.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PropValue.h"

namespace mapi::cfb {

using EntryId = uint32_t;

struct Entry {
    std::u16string name;
    std::string key;  // the name folded to lower-case ASCII, for matching well-known names
    bool isStorage = false;
    std::array<uint8_t, 16> clsid{};
    uint32_t startSector = 0;
    uint64_t size = 0;
    std::vector<EntryId> children;  // storages only, in directory order
};

class CompoundFile {
public:
    // Parses the header, the allocation tables and the directory. `data` must outlive the object.
    CompoundFile(const uint8_t* data, size_t size);

    EntryId Root() const { return 0; }
    const Entry& At(EntryId id) const { return entries_.at(id); }
    // The child of `storage` with this name (case-insensitive ASCII), if any.
    std::optional<EntryId> Child(EntryId storage, std::string_view key) const;
    // The whole content of a stream. The total read over the object's life is bounded by a
    // multiple of the file size, so cross-linked streams cannot multiply memory use.
    Bytes ReadStream(EntryId stream);

private:
    uint32_t SectorCount() const;
    const uint8_t* Sector(uint32_t sector, size_t& available) const;
    std::vector<uint32_t> Chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t maxSectors,
                                const char* what);
    void ReadHeader();
    void ReadFat();
    void ReadDirectory();
    void LinkDirectory();
    Bytes ReadChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t size, bool mini);
    void Charge(uint64_t bytes);

    const uint8_t* data_;
    size_t size_;
    uint32_t sectorShift_ = 9;
    uint32_t miniShift_ = 6;
    uint32_t miniCutoff_ = 4096;
    uint32_t firstDirSector_ = 0;
    uint32_t firstMiniFatSector_ = 0;
    uint32_t miniFatSectors_ = 0;
    uint32_t firstDifatSector_ = 0;
    uint32_t difatSectors_ = 0;
    uint32_t fatSectors_ = 0;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    Bytes miniStream_;
    bool miniLoaded_ = false;
    std::vector<Entry> entries_;
    std::vector<uint32_t> visitStamp_;  // per-sector marks that detect loops within one chain
    uint32_t stamp_ = 0;
    uint64_t budget_ = 0;  // bytes that streams may still return
};

}  // namespace mapi::cfb
