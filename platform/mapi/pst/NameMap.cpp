#include "NameMap.h"

#include <algorithm>

#include "Checksums.h"
#include "Codec.h"

namespace mapi::pst {

namespace {
constexpr PropId kBucketCount = 0x0001, kGuidStream = 0x0002, kEntryStream = 0x0003, kStringStream = 0x0004;
constexpr PropId kFirstBucket = 0x1000;
constexpr uint32_t kBuckets = 251;
}  // namespace

NameMap::NameMap() { Reset(); }

void NameMap::Reset() {
    NamedProp reserved;
    reserved.guid = PS_MAPI;
    names_.assign(1, reserved);
    used_.assign(1, true);
    ids_.clear();
    ids_.emplace(reserved, PropId(0x8000));
}

void NameMap::Load(const PropertyBag& props) {
    Reset();
    Bytes guids = props.GetBinary(kGuidStream), entries = props.GetBinary(kEntryStream), strings = props.GetBinary(kStringStream);
    for (size_t i = 0; i + 8 <= entries.size(); i += 8) {
        uint32_t key = ReadLE32(&entries[i]);
        uint16_t guidField = ReadLE16(&entries[i + 4]);
        uint16_t index = ReadLE16(&entries[i + 6]);
        NamedProp name;
        name.isString = guidField & 1;
        uint16_t guidIndex = guidField >> 1;
        if (guidIndex == 1) name.guid = PS_MAPI;
        else if (guidIndex == 2) name.guid = PS_PUBLIC_STRINGS;
        else if (guidIndex >= 3 && (guidIndex - 3) * 16u + 16 <= guids.size())
            std::copy_n(guids.begin() + (guidIndex - 3) * 16, 16, name.guid.begin());
        else continue;  // a name without its GUID cannot be used
        if (name.isString) {
            if (uint64_t(key) + 4 > strings.size()) continue;
            uint32_t length = ReadLE32(&strings[key]);
            if (uint64_t(key) + 4 + length > strings.size()) continue;
            name.name = BytesLEToUtf16(&strings[key + 4], length);
        } else {
            name.lid = key;
        }
        if (index >= names_.size()) {
            names_.resize(index + 1);
            used_.resize(index + 1, false);
        }
        names_[index] = name;
        used_[index] = true;
        ids_.emplace(name, PropId(0x8000 + index));
    }
}

PropId NameMap::Find(const NamedProp& name) const {
    auto it = ids_.find(name);
    return it == ids_.end() ? 0 : it->second;
}

PropId NameMap::Add(const NamedProp& name) {
    if (PropId id = Find(name)) return id;
    if (names_.size() >= 0x7FFF) return 0;
    names_.push_back(name);
    used_.push_back(true);
    PropId id = PropId(0x8000 + names_.size() - 1);
    ids_.emplace(name, id);
    return id;
}

PropertyBag NameMap::Encode() const {
    Bytes guids, entries, strings;
    std::vector<Bytes> buckets(kBuckets);
    std::vector<Guid> extra;
    for (size_t index = 0; index < names_.size(); ++index) {
        if (!used_[index]) continue;
        const NamedProp& name = names_[index];
        uint16_t guidIndex;
        if (name.guid == PS_MAPI) {
            guidIndex = 1;
        } else if (name.guid == PS_PUBLIC_STRINGS) {
            guidIndex = 2;
        } else {
            auto it = std::find(extra.begin(), extra.end(), name.guid);
            if (it == extra.end()) {
                extra.push_back(name.guid);
                guids.insert(guids.end(), name.guid.begin(), name.guid.end());
                it = extra.end() - 1;
            }
            guidIndex = uint16_t(3 + (it - extra.begin()));
        }
        uint16_t guidField = uint16_t((guidIndex << 1) | (name.isString ? 1 : 0));
        uint32_t key = name.lid, hashKey = name.lid;
        if (name.isString) {
            Bytes text = Utf16ToBytesLE(name.name);
            key = uint32_t(strings.size());
            hashKey = ComputeCrc(text.data(), text.size());
            AppendLE32(strings, uint32_t(text.size()));
            strings.insert(strings.end(), text.begin(), text.end());
            while (strings.size() % 4) strings.push_back(0);
        }
        AppendLE32(entries, key);
        AppendLE16(entries, guidField);
        AppendLE16(entries, uint16_t(index));
        Bytes& bucket = buckets[(hashKey ^ guidField) % kBuckets];
        AppendLE32(bucket, hashKey);
        AppendLE16(bucket, guidField);
        AppendLE16(bucket, uint16_t(index));
    }
    // Readers refuse a map whose streams are empty, as no map Outlook writes has them empty.
    if (guids.empty()) guids.assign(PSETID_Common.begin(), PSETID_Common.end());
    if (strings.empty()) strings.assign(4, 0);
    PropertyBag props;
    props.Set(kBucketCount, PropValue::Int32(kBuckets));
    props.Set(kGuidStream, PropValue::Binary(guids));
    props.Set(kEntryStream, PropValue::Binary(entries));
    props.Set(kStringStream, PropValue::Binary(strings));
    for (uint32_t i = 0; i < kBuckets; ++i)
        if (!buckets[i].empty()) props.Set(PropId(kFirstBucket + i), PropValue::Binary(buckets[i]));
    return props;
}

}  // namespace mapi::pst
