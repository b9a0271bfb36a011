// What the automation objects need from a message store. The in-memory backend and the PST
// engine implement it; the object model never knows which one it talks to.
//
// Failures are raised as MapiError (for a full store: MAPI_E_STORE_FULL with "0x8004060C" in its
// description). A call that raised leaves the store as it was before the call.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "MapiError.h"
#include "Message.h"

namespace mapi {

using NodeId = uint64_t;

// Default folders that DefaultFolder() can name (the numbering of the automation library).
enum : int {
    DEFAULT_FOLDER_DELETED_ITEMS = 3,
    DEFAULT_FOLDER_OUTBOX = 4,
    DEFAULT_FOLDER_SENT_ITEMS = 5,
    DEFAULT_FOLDER_INBOX = 6,
};

class StoreBackend {
public:
    virtual ~StoreBackend() = default;

    virtual bool IsUnicode() const = 0;
    // The message store object's properties (PID_DISPLAY_NAME among them).
    virtual PropertyBag StoreProperties() = 0;

    virtual NodeId RootFolder() = 0;
    virtual NodeId IpmSubtree() = 0;
    virtual std::optional<NodeId> DefaultFolder(int kind) = 0;

    virtual NodeId ParentFolder(NodeId folder) = 0;  // the root is its own parent
    virtual std::vector<NodeId> SubFolders(NodeId folder) = 0;  // in creation order
    virtual PropertyBag FolderProperties(NodeId folder) = 0;
    // `props` holds at least PID_DISPLAY_NAME; PID_CONTAINER_CLASS when given.
    virtual NodeId CreateFolder(NodeId parent, const PropertyBag& props) = 0;
    virtual void SetFolderProperties(NodeId folder, const PropertyBag& props) = 0;
    virtual void DeleteFolder(NodeId folder) = 0;  // with everything below it; space is reused

    virtual std::vector<NodeId> Messages(NodeId folder) = 0;  // in creation order
    // The whole message; its `names` is the store-wide list of named properties.
    virtual Message LoadMessage(NodeId message) = 0;
    // Top-level properties only (what a contents table row shows), store-wide named ids.
    virtual PropertyBag MessageProperties(NodeId message) = 0;
    // `message` may carry its own name list; the store maps it onto its own ids.
    // Durable when it returns.
    virtual NodeId CreateMessage(NodeId folder, const Message& message) = 0;
    // CreateMessage in two steps, for a store that waits on a server: this call (serialised with
    // every other) takes what the write needs; the returned one writes, and may run on any thread
    // alongside the store's other calls. Empty when the store writes only through CreateMessage.
    virtual std::function<NodeId()> PrepareCreateMessage(NodeId, const Message&) { return {}; }
    virtual void UpdateMessage(NodeId messageId, const Message& message) = 0;
    virtual void DeleteMessage(NodeId message) = 0;

    virtual Bytes EntryId(NodeId node) = 0;
    virtual std::optional<NodeId> NodeFromEntryId(const Bytes& entryId) = 0;

    // Store-wide id of a named property; created when `create`, else 0 when unknown.
    virtual PropId NamedPropId(const NamedProp& name, bool create) = 0;
    virtual std::vector<NamedProp> NamedProps() = 0;  // index i is id 0x8000 + i

    virtual void Close() = 0;
};

}  // namespace mapi
