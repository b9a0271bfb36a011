#include "MemoryStore.h"

#include <algorithm>

#include "CString.h"
#include "Guid.h"

namespace mapi {

namespace {
const size_t kEntryIdSize = 28;
const uint64_t kPropertyOverhead = 16;  // what a stored property costs beside its value

uint64_t BagSize(const PropertyBag& bag) {
    uint64_t size = 0;
    for (const auto& [id, value] : bag.All()) {
        size += kPropertyOverhead + value.bytes.size();
        for (const Bytes& element : value.values) size += element.size();
    }
    return size;
}

uint64_t MessageSize(const Message& m) {
    uint64_t size = BagSize(m.props);
    for (const auto& r : m.recipients) size += BagSize(r.props);
    for (const auto& a : m.attachments) size += BagSize(a.props) + (a.embedded ? MessageSize(*a.embedded) : 0);
    return size;
}

[[noreturn]] void NoSuchNode(NodeId id, const char* what) {
    throw MapiError(MAPI_E_NOT_FOUND,
                    "MAPI_E_NOT_FOUND (0x8004010F): there is no " + std::string(what) + " " + std::to_string(id) +
                        " in this store");
}
}  // namespace

MemoryStore::MemoryStore(const std::u16string& displayName, bool unicode, uint64_t sizeLimit)
    : displayName_(displayName), unicode_(unicode), sizeLimit_(sizeLimit), identity_(CoCreateGuid()) {
    root_ = nextId_++;
    nodes_[root_].parent = root_;
    ipm_ = AddFolder(root_, displayName, u"");
    AddFolder(root_, u"Search Root", u"");
    defaults_[DEFAULT_FOLDER_DELETED_ITEMS] = AddFolder(ipm_, u"Deleted Items", u"IPF.Note");
    defaults_[DEFAULT_FOLDER_INBOX] = AddFolder(ipm_, u"Inbox", u"IPF.Note");
    defaults_[DEFAULT_FOLDER_OUTBOX] = AddFolder(ipm_, u"Outbox", u"IPF.Note");
    defaults_[DEFAULT_FOLDER_SENT_ITEMS] = AddFolder(ipm_, u"Sent Items", u"IPF.Note");
}

NodeId MemoryStore::AddFolder(NodeId parent, const std::u16string& name, const std::u16string& containerClass) {
    NodeId id = nextId_++;
    Node& node = nodes_[id];
    node.parent = parent;
    node.props.Set(PID_DISPLAY_NAME, PropValue::Unicode(name));
    if (!containerClass.empty()) node.props.Set(PID_CONTAINER_CLASS, PropValue::Unicode(containerClass));
    nodes_[parent].subFolders.push_back(id);
    return id;
}

MemoryStore::Node& MemoryStore::FolderNode(NodeId id) {
    auto it = nodes_.find(id);
    if (it == nodes_.end() || !it->second.isFolder) NoSuchNode(id, "folder");
    return it->second;
}

MemoryStore::Node& MemoryStore::MessageNode(NodeId id) {
    auto it = nodes_.find(id);
    if (it == nodes_.end() || it->second.isFolder) NoSuchNode(id, "message");
    return it->second;
}

PropertyBag MemoryStore::StoreProperties() {
    std::lock_guard<std::mutex> guard(mutex_);
    PropertyBag props;
    props.Set(PID_DISPLAY_NAME, PropValue::Unicode(displayName_));
    props.Set(PID_RECORD_KEY, PropValue::Binary(Bytes(identity_.begin(), identity_.end())));
    props.Set(PID_IPM_SUBTREE_ENTRYID, PropValue::Binary(EntryIdLocked(ipm_)));
    props.Set(PID_IPM_WASTEBASKET_ENTRYID, PropValue::Binary(EntryIdLocked(defaults_[DEFAULT_FOLDER_DELETED_ITEMS])));
    return props;
}

std::optional<NodeId> MemoryStore::DefaultFolder(int kind) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = defaults_.find(kind);
    if (it == defaults_.end() || !nodes_.count(it->second)) return std::nullopt;
    return it->second;
}

NodeId MemoryStore::ParentFolder(NodeId folder) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = nodes_.find(folder);
    if (it == nodes_.end()) NoSuchNode(folder, "folder");
    return it->second.parent;
}

std::vector<NodeId> MemoryStore::SubFolders(NodeId folder) {
    std::lock_guard<std::mutex> guard(mutex_);
    return FolderNode(folder).subFolders;
}

PropertyBag MemoryStore::FolderProperties(NodeId folder) {
    std::lock_guard<std::mutex> guard(mutex_);
    const Node& node = FolderNode(folder);
    PropertyBag props = node.props;
    props.Set(PID_ENTRYID, PropValue::Binary(EntryIdLocked(folder)));
    props.Set(PID_CONTENT_COUNT, PropValue::Int32(int32_t(node.messages.size())));
    props.Set(PID_SUBFOLDERS, PropValue::Bool(!node.subFolders.empty()));
    return props;
}

NodeId MemoryStore::CreateFolder(NodeId parent, const PropertyBag& props) {
    std::lock_guard<std::mutex> guard(mutex_);
    FolderNode(parent);
    if (!props.Has(PID_DISPLAY_NAME))
        throw MapiError(MAPI_E_INVALID_PARAMETER, "MAPI_E_INVALID_PARAMETER (0x80070057): a folder needs a name");
    NodeId id = nextId_++;
    Node& node = nodes_[id];
    node.parent = parent;
    node.props = props;
    nodes_[parent].subFolders.push_back(id);
    return id;
}

void MemoryStore::SetFolderProperties(NodeId folder, const PropertyBag& props) {
    std::lock_guard<std::mutex> guard(mutex_);
    Node& node = FolderNode(folder);
    for (const auto& [id, value] : props.All()) node.props.Set(id, value);
}

void MemoryStore::EraseFolderTree(NodeId folder) {
    Node& node = nodes_.at(folder);
    for (NodeId child : node.subFolders) EraseFolderTree(child);
    for (NodeId message : node.messages) {
        used_ -= nodes_.at(message).size;
        nodes_.erase(message);
    }
    nodes_.erase(folder);
}

void MemoryStore::DeleteFolder(NodeId folder) {
    std::lock_guard<std::mutex> guard(mutex_);
    Node& node = FolderNode(folder);
    if (folder == root_ || folder == ipm_)
        throw MapiError(MAPI_E_NO_ACCESS, "MAPI_E_NO_ACCESS (0x80070005): the store's top folders cannot be deleted");
    auto& siblings = nodes_.at(node.parent).subFolders;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), folder), siblings.end());
    EraseFolderTree(folder);
}

std::vector<NodeId> MemoryStore::Messages(NodeId folder) {
    std::lock_guard<std::mutex> guard(mutex_);
    return FolderNode(folder).messages;
}

Message MemoryStore::LoadMessage(NodeId message) {
    std::lock_guard<std::mutex> guard(mutex_);
    Message copy = MessageNode(message).message;
    copy.names = names_.Names();
    return copy;
}

PropertyBag MemoryStore::MessageProperties(NodeId message) {
    std::lock_guard<std::mutex> guard(mutex_);
    PropertyBag props = MessageNode(message).message.props;
    props.Set(PID_ENTRYID, PropValue::Binary(EntryIdLocked(message)));
    return props;
}

Message MemoryStore::ToStoreIds(const Message& message) {
    Message copy = message;
    RemapNamedProps(copy, [this](const NamedProp& name) { return NamedPropIdLocked(name, true); });
    return copy;
}

void MemoryStore::Reserve(uint64_t oldSize, uint64_t newSize) {
    if (sizeLimit_ == 0 || newSize <= oldSize || used_ - oldSize + newSize <= sizeLimit_) return;
    throw MapiError(MAPI_E_STORE_FULL, "MAPI_E_STORE_FULL (0x8004060C): the store has reached its size limit of " +
                                           std::to_string(sizeLimit_) + " bytes");
}

NodeId MemoryStore::CreateMessage(NodeId folder, const Message& message) {
    std::lock_guard<std::mutex> guard(mutex_);
    FolderNode(folder);
    uint64_t size = MessageSize(message);
    Reserve(0, size);
    Message stored = ToStoreIds(message);
    NodeId id = nextId_++;
    Node& node = nodes_[id];
    node.isFolder = false;
    node.parent = folder;
    node.message = std::move(stored);
    node.size = size;
    used_ += size;
    nodes_[folder].messages.push_back(id);
    return id;
}

void MemoryStore::UpdateMessage(NodeId messageId, const Message& message) {
    std::lock_guard<std::mutex> guard(mutex_);
    Node& node = MessageNode(messageId);
    uint64_t size = MessageSize(message);
    Reserve(node.size, size);
    Message stored = ToStoreIds(message);
    used_ = used_ - node.size + size;
    node.message = std::move(stored);
    node.size = size;
}

void MemoryStore::DeleteMessage(NodeId message) {
    std::lock_guard<std::mutex> guard(mutex_);
    Node& node = MessageNode(message);
    auto& siblings = nodes_.at(node.parent).messages;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), message), siblings.end());
    used_ -= node.size;
    nodes_.erase(message);
}

Bytes MemoryStore::EntryIdLocked(NodeId node) const {
    Bytes id(kEntryIdSize, 0);
    std::copy(identity_.begin(), identity_.end(), id.begin() + 4);
    for (int i = 0; i < 8; ++i) id[20 + i] = uint8_t(node >> (8 * i));
    return id;
}

Bytes MemoryStore::EntryId(NodeId node) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!nodes_.count(node)) NoSuchNode(node, "object");
    return EntryIdLocked(node);
}

std::optional<NodeId> MemoryStore::NodeFromEntryId(const Bytes& entryId) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (entryId.size() != kEntryIdSize || !std::equal(identity_.begin(), identity_.end(), entryId.begin() + 4))
        return std::nullopt;
    NodeId node = ReadLE64(entryId.data() + 20);
    if (!nodes_.count(node)) return std::nullopt;
    return node;
}

PropId MemoryStore::NamedPropIdLocked(const NamedProp& name, bool create) { return names_.Id(name, create); }

PropId MemoryStore::NamedPropId(const NamedProp& name, bool create) {
    std::lock_guard<std::mutex> guard(mutex_);
    return NamedPropIdLocked(name, create);
}

std::vector<NamedProp> MemoryStore::NamedProps() {
    std::lock_guard<std::mutex> guard(mutex_);
    return names_.Names();
}

uint64_t MemoryStore::UsedBytes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return used_;
}

}  // namespace mapi
