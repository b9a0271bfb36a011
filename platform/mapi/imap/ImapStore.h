// A message store over IMAP: one namespace or one folder subtree of an account's connection,
// behind the StoreBackend interface, so the automation objects serve it like a PST file.
//
// Folders are mailboxes (LIST, CREATE + SUBSCRIBE, STATUS), named in modified UTF-7 with the
// server's delimiter; a level that holds the delimiter gets a look-alike in its place. The store's
// top folder is both its root and its IPM subtree; it carries the store's display name. The
// virtual top of the personal namespace stores its messages in INBOX; any other folder that
// cannot hold messages refuses them with MAPI_E_NO_ACCESS.
//
// Messages are written once: CreateMessage is one APPEND of the .eml form (the EML writer's bytes
// after an X-Drevik-ID header holding the "DrevikID" stamp) with the flags and the internal date
// that the message's properties give. The rows of a folder (message class, Internet message ID,
// stamp, submit time) come from a UID FETCH of every message's UID, Message-ID, X-Drevik-ID and
// Date (for a large folder, one per part of its UID range, on several connections at once), kept
// until the folder changes. PrepareCreateMessage hands the APPEND (and the making of
// the .eml form) to the account's pool of connections, so saves of several threads overlap.
//
// Node ids: folders count up from 1 (the top) in the order this store met them; a message is
// folder << 32 | UID. Entry IDs are built from names (the store's identity, the mailbox name, and
// for messages UIDVALIDITY and UID), so they stay valid across sessions; a renamed folder's entry
// ID finds nothing. Not thread-safe: the session lock serialises calls.
#pragma once
#include <map>
#include <memory>
#include <optional>

#include "ImapConnection.h"
#include "NamedPropTable.h"
#include "StoreBackend.h"

namespace mapi::imap {

struct StoreView {
    std::shared_ptr<ImapConnection> connection;
    // The top folder: a mailbox name (server form), or a namespace prefix when `virtualTop`
    // (e.g. "" or "Public/"), whose mailboxes are the top's sub-folders.
    std::string top;
    bool virtualTop = false;
    char delimiter = '/';
    std::u16string displayName;
    std::string identity;        // what makes the store's entry IDs its own (server, login, top)
    bool personal = false;       // the account's own mailbox: INBOX, \Sent and \Trash are default folders
    std::vector<std::string> hiddenPrefixes;  // other namespaces met under a virtual top, e.g. "Public/"
};

// The header that carries the stamp, with its line break: plain when it is short printable ASCII,
// else RFC 2047 encoded words folded to short lines.
std::string StampHeader(const std::u16string& stamp);

class ImapStore : public StoreBackend {
public:
    explicit ImapStore(StoreView view);

    bool IsUnicode() const override { return true; }
    PropertyBag StoreProperties() override;

    NodeId RootFolder() override { return kTop; }
    NodeId IpmSubtree() override { return kTop; }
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
    std::function<NodeId()> PrepareCreateMessage(NodeId folder, const Message& message) override;
    void UpdateMessage(NodeId messageId, const Message& message) override;
    void DeleteMessage(NodeId message) override;

    Bytes EntryId(NodeId node) override;
    std::optional<NodeId> NodeFromEntryId(const Bytes& entryId) override;

    PropId NamedPropId(const NamedProp& name, bool create) override;
    std::vector<NamedProp> NamedProps() override;

    void Close() override { view_.connection.reset(); }

private:
    static constexpr NodeId kTop = 1;

    struct Snapshot {
        MailboxStatus status;
        std::vector<NodeId> order;
        std::map<uint32_t, PropertyBag> rows;
    };

    ImapConnection& Connection();
    NodeId NodeFor(const std::string& name);
    const std::string& NameOf(NodeId folder);
    bool InStore(const std::string& name) const;
    std::string ChildPrefix(NodeId folder);
    // The mailbox that holds the messages of `folder`; raises MAPI_E_NO_ACCESS for a container.
    std::string MessageMailbox(NodeId folder);
    bool HoldsMessages(NodeId folder);
    Snapshot& Refresh(NodeId folder);
    struct Row {
        uint32_t uid;
        PropertyBag props;
    };
    // The rows of every message; a large folder is read in parts of its UID range at once, on the
    // account's other connections.
    std::vector<Row> ReadRows(const std::string& mailbox, const MailboxStatus& status, uint32_t& uidValidity);
    std::optional<NodeId> SpecialFolder(const std::string& attribute);
    // The APPEND of a new message without its bytes (see MessageBytes), and the folder it lands in.
    AppendRequest RequestFor(NodeId folder, const Message& message, NodeId& target);

    StoreView view_;
    Bytes identity_;
    std::vector<std::string> names_;  // index: node id - 1
    std::map<std::string, NodeId> ids_;
    std::map<NodeId, ListEntry> listed_;  // what the last LIST said about a folder
    std::map<NodeId, Snapshot> snapshots_;
    std::map<NodeId, NodeId> replaced_;  // messages that an update wrote anew
    NamedPropTable namedProps_;
    std::optional<std::vector<ListEntry>> everything_;  // LIST "" "*" under the top, for default folders
};

}  // namespace mapi::imap
