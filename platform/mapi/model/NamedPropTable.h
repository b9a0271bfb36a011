// Store-wide ids of named properties, as a store hands them out: 0x8000 plus the position of
// the name in the order the store first met it.
#pragma once
#include <map>
#include <vector>

#include "Message.h"

namespace mapi {

class NamedPropTable {
public:
    // The id of `name`; a new one when `create`. 0 when unknown and not created, or when every
    // id is taken.
    PropId Id(const NamedProp& name, bool create) {
        auto it = ids_.find(name);
        if (it != ids_.end()) return it->second;
        if (!create || names_.size() >= 0x7FFF) return 0;
        PropId id = PropId(0x8000 + names_.size());
        names_.push_back(name);
        ids_.emplace(name, id);
        return id;
    }
    const std::vector<NamedProp>& Names() const { return names_; }  // index i is id 0x8000 + i

private:
    std::vector<NamedProp> names_;
    std::map<NamedProp, PropId> ids_;
};

}  // namespace mapi
