// A message store held in memory: the backend of "memory:" stores and of tests. It behaves like
// the PST engine through the StoreBackend interface: a new store holds a root folder, the IPM
// subtree (named as the store), the default folders Deleted Items, Inbox, Outbox and Sent Items,
// and a search root; named properties have store-wide ids; entry IDs are 28 bytes (4 flag
// bytes, the store's 16-byte identity, the 8-byte node id). Saves are durable as soon as they
// return, trivially. An optional size limit makes saves fail with MAPI_E_STORE_FULL.
//
// Thread-safe: every call takes the store's own lock, so sessions of different threads may share
// one store.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "NamedPropTable.h"
#include "StoreBackend.h"

namespace mapi {

class MemoryStore : public StoreBackend {
public:
    // `sizeLimit` 0: no limit. The size counted is that of the property values of the messages.
    explicit MemoryStore(const std::u16string& displayName, bool unicode = true, uint64_t sizeLimit = 0);

    bool IsUnicode() const override { return unicode_; }
    PropertyBag StoreProperties() override;

    NodeId RootFolder() override { return root_; }
    NodeId IpmSubtree() override { return ipm_; }
    std::optional<NodeId> DefaultFolder(int kind) override;

    NodeId ParentFolder(NodeId folder) override;
    std::vector<NodeId> SubFolders(NodeId folder) override;
    PropertyBag FolderProperties(NodeId folder) override;
    NodeId CreateFolder(NodeId parent, const PropertyBag& props) override;
    void SetFolderProperties(NodeId folder, const PropertyBag& props) override;
    void DeleteFolder(NodeId folder) override;

    std::vector<NodeId> Messages(NodeId folder) override;
    Message LoadMessage(NodeId message) override;
    PropertyBag MessageProperties(NodeId message) override;
    NodeId CreateMessage(NodeId folder, const Message& message) override;
    void UpdateMessage(NodeId messageId, const Message& message) override;
    void DeleteMessage(NodeId message) override;

    Bytes EntryId(NodeId node) override;
    std::optional<NodeId> NodeFromEntryId(const Bytes& entryId) override;

    PropId NamedPropId(const NamedProp& name, bool create) override;
    std::vector<NamedProp> NamedProps() override;

    void Close() override {}  // the contents live as long as the store object

    uint64_t UsedBytes() const;

private:
    struct Node {
        bool isFolder = true;
        NodeId parent = 0;
        PropertyBag props;  // folders
        std::vector<NodeId> subFolders;
        std::vector<NodeId> messages;
        Message message;  // messages, in store-wide named ids, with no name list of their own
        uint64_t size = 0;
    };

    Node& FolderNode(NodeId id);
    Node& MessageNode(NodeId id);
    NodeId AddFolder(NodeId parent, const std::u16string& name, const std::u16string& containerClass);
    PropId NamedPropIdLocked(const NamedProp& name, bool create);
    Message ToStoreIds(const Message& message);
    void Reserve(uint64_t oldSize, uint64_t newSize);
    Bytes EntryIdLocked(NodeId node) const;
    void EraseFolderTree(NodeId folder);

    mutable std::mutex mutex_;
    std::u16string displayName_;
    bool unicode_;
    uint64_t sizeLimit_;
    uint64_t used_ = 0;
    Guid identity_{};
    std::unordered_map<NodeId, Node> nodes_;
    NodeId nextId_ = 1;
    NodeId root_ = 0;
    NodeId ipm_ = 0;
    std::map<int, NodeId> defaults_;
    NamedPropTable names_;
};

}  // namespace mapi
