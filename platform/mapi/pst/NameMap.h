// The store-wide map between named properties (GUID + name or number) and the property ids
// 0x8000 and above, kept in the name-to-id map node. Id 0x8000 is reserved for a placeholder
// name (PS_MAPI, number 0) so that the map is never empty: older readers refuse an empty map.
#pragma once
#include <map>
#include <vector>

#include "Message.h"

namespace mapi::pst {

class NameMap {
public:
    NameMap();
    // Reads the map from the properties of its node.
    void Load(const PropertyBag& props);
    // The properties of the map node: streams of GUIDs, entries and strings, and hash buckets.
    PropertyBag Encode() const;

    PropId Find(const NamedProp& name) const;
    PropId Add(const NamedProp& name);  // 0 when the id space is full
    // Index i is id 0x8000 + i; unused ids hold an empty name.
    const std::vector<NamedProp>& Names() const { return names_; }

private:
    void Reset();
    std::vector<NamedProp> names_;
    std::vector<bool> used_;
    std::map<NamedProp, PropId> ids_;
};

}  // namespace mapi::pst
