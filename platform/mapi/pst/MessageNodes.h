// A whole message as nodes: its property context, its recipient table, its attachment table and
// one attachment property context per attachment, embedded messages as sub-nodes of their
// attachment. Used for top-level messages and, recursively, for embedded ones.
#pragma once
#include "Message.h"
#include "NodeDb.h"

namespace mapi::pst {

struct NodeRoots {
    Bid data = 0;
    Bid sub = 0;
};

// `message` uses store-wide named ids and the form's string types already.
NodeRoots WriteMessageNode(NodeDb& db, const Message& message);
// Reads a message written by this engine or by Outlook; `names` is left empty.
Message ReadMessageNode(NodeDb& db, Bid data, Bid sub, int depth = 0);
// Top-level properties only.
PropertyBag ReadMessageProperties(NodeDb& db, Bid data, Bid sub);

// What readers need of every message: an attachment without PR_ATTACH_METHOD gets the method
// its data implies.
void AddRequiredProperties(Message& message);

// For the ANSI form: every PT_UNICODE value (also multi-valued) becomes PT_STRING8 in `codepage`.
void ConvertToString8(PropertyBag& props, uint32_t codepage);
void ConvertMessageToString8(Message& message);

}  // namespace mapi::pst
