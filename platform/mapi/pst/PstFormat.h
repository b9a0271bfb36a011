// Constants and sizes of the PST file format, for its two forms: Unicode (64-bit ids and
// offsets) and ANSI (32-bit).
#pragma once
#include <cstddef>
#include <cstdint>

namespace mapi::pst {

using Nid = uint32_t;
using Bid = uint64_t;

constexpr uint64_t kPageSize = 512;
constexpr uint64_t kFirstAMap = 0x4400;
constexpr uint64_t kAMapSpan = 496 * 8 * 64;  // bytes mapped by one allocation map page
constexpr uint64_t kSlot = 64;                 // bytes per allocation map bit
constexpr uint64_t kSlotsPerAMap = 496 * 8;
constexpr uint64_t kDListOffset = 0x4200;
constexpr uint64_t kFMapFirstAMap = 128, kFMapEvery = 496;
constexpr uint64_t kFPMapFirstAMap = 8192, kFPMapEvery = 496 * 8 * 8;
constexpr size_t kMaxHeapItem = 3580;
constexpr size_t kHeapPageMax = 8176;

enum : uint8_t {
    kPageBBT = 0x80, kPageNBT = 0x81, kPageFMap = 0x82, kPagePMap = 0x83,
    kPageAMap = 0x84, kPageFPMap = 0x85, kPageDList = 0x86,
};
enum : uint8_t { kCryptNone = 0, kCryptPermute = 1, kCryptCyclic = 2 };
enum : uint8_t { kAMapInvalid = 0, kAMapValid2 = 2 };
enum : uint8_t { kHeapSig = 0xEC, kSigTC = 0x7C, kSigBTH = 0xB5, kSigPC = 0xBC };

// Node types (low five bits of a node id).
enum : uint8_t {
    kNidTypeHid = 0x00, kNidTypeInternal = 0x01, kNidTypeNormalFolder = 0x02, kNidTypeSearchFolder = 0x03,
    kNidTypeNormalMessage = 0x04, kNidTypeAttachment = 0x05, kNidTypeAssocMessage = 0x08,
    kNidTypeHierarchyTable = 0x0D, kNidTypeContentsTable = 0x0E, kNidTypeAssocContentsTable = 0x0F,
    kNidTypeSearchContentsTable = 0x10, kNidTypeAttachmentTable = 0x11, kNidTypeRecipientTable = 0x12,
    kNidTypeLtp = 0x1F,
};
constexpr Nid MakeNid(uint8_t type, uint32_t index) { return (index << 5) | type; }
constexpr uint8_t NidType(Nid nid) { return uint8_t(nid & 0x1F); }
constexpr uint32_t NidIndex(Nid nid) { return nid >> 5; }
// The node types whose ids come from the header's counters (the others are derived or fixed).
constexpr bool IsCountedNidType(uint8_t type) {
    return type == kNidTypeNormalFolder || type == kNidTypeSearchFolder || type == kNidTypeNormalMessage ||
           type == kNidTypeAssocMessage;
}

enum : Nid {
    kNidMessageStore = 0x21,
    kNidNameToIdMap = 0x61,
    kNidNormalFolderTemplate = 0xA1,
    kNidSearchFolderTemplate = 0xC1,
    kNidRootFolder = 0x122,
    kNidSearchManagementQueue = 0x1E1,
    kNidSearchActivityList = 0x201,
    kNidSearchDomainObject = 0x261,
    kNidHierarchyTableTemplate = 0x60D,
    kNidContentsTableTemplate = 0x60E,
    kNidAssocContentsTableTemplate = 0x60F,
    kNidSearchContentsTableTemplate = 0x610,
    kNidAttachmentTable = 0x671,
    kNidRecipientTable = 0x692,
    kNidIpmSubtree = 0x8022,
    kNidSearchRoot = 0x8042,
    kNidDeletedItems = 0x8062,
    kNidRowMatrix = 0x3F,  // sub-node that holds a table's rows
};

// Sizes that differ between the two forms.
struct Form {
    bool unicode = true;

    size_t IdSize() const { return unicode ? 8 : 4; }          // BID and IB
    size_t BrefSize() const { return 2 * IdSize(); }
    size_t HeaderSize() const { return unicode ? 564 : 512; }
    size_t PageDataSize() const { return unicode ? 496 : 500; }  // bytes covered by the page CRC
    size_t BtEntriesSize() const { return unicode ? 488 : 496; }
    size_t BtEntrySize() const { return unicode ? 24 : 12; }     // key + BREF
    size_t BbtEntrySize() const { return unicode ? 24 : 12; }
    size_t NbtEntrySize() const { return unicode ? 32 : 16; }
    size_t BlockTrailerSize() const { return unicode ? 16 : 12; }
    size_t MaxBlockData() const { return unicode ? 8176 : 8180; }
    size_t XEntriesMax() const { return (MaxBlockData() - 8) / IdSize(); }
    size_t SlHeaderSize() const { return unicode ? 8 : 4; }
    size_t SlEntrySize() const { return 3 * IdSize(); }
    size_t SiEntrySize() const { return 2 * IdSize(); }
    size_t SlEntriesMax() const { return (MaxBlockData() - SlHeaderSize()) / SlEntrySize(); }
    size_t SiEntriesMax() const { return (MaxBlockData() - SlHeaderSize()) / SiEntrySize(); }
    size_t RowIndexSize() const { return unicode ? 4 : 2; }  // TCROWID row index field
    uint64_t DefaultLimit() const { return unicode ? 50ull << 30 : 0x7FFFFFFFull; }
};

constexpr uint64_t Align(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }
constexpr bool IsInternalBid(Bid bid) { return (bid & 2) != 0; }

}  // namespace mapi::pst
