// The property context: a node whose heap holds a B-tree from property id to type and value.
// Folders, messages, attachments, the message store and the name map are property contexts.
#pragma once
#include <map>

#include "Message.h"
#include "NodeDb.h"

namespace mapi::pst {

// A PT_OBJECT value: a sub-node of the same node (an embedded message or OLE storage).
struct PcObject {
    Nid nid = 0;
    uint32_t size = 0;
};

Bid WritePropertyContext(NodeDb& db, const PropertyBag& props, SubnodeMap& subs, const std::map<PropId, PcObject>& objects = {});
PropertyBag ReadPropertyContext(NodeDb& db, Bid data, SubnodeMap& subs, std::map<PropId, PcObject>* objects = nullptr);

}  // namespace mapi::pst
