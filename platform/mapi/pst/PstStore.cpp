/*
 * Keeps a mail store in a PST file: folders and messages are nodes of a NodeDb, and each folder
 * has tables that list what it holds. Once set up, the store reads through Reading and changes
 * through Mutate, which commits when its body returns and otherwise rolls back. One change touches
 * places that must agree: the node, its row in a folder table, the folder's counts and their copy
 * in the parent's hierarchy row. A new store is filled by Initialize under a temporary name and
 * linked to its path; an existing one needs LoadStoreState first.
 */
#include "PstStore.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>

#include "CodePage.h"
#include "Checksums.h"
#include "Codec.h"
#include "MessageNodes.h"
#include "NameMap.h"
#include "NodeDb.h"
#include "PropertyContext.h"
#include "TableContext.h"
#include "Templates.h"

namespace mapi {

namespace pst {
namespace {

constexpr int32_t kMsgFlagRead = 0x01;
constexpr PropId kIpmOutboxEntryId = 0x35E2, kIpmSentMailEntryId = 0x35E4;
constexpr size_t kEntryIdSize = 24;
// Checked only after a commit, so a single change may open more tables than this while it runs.
constexpr size_t kMaxOpenTables = 16;

bool IsFolderNid(Nid nid) { return NidType(nid) == kNidTypeNormalFolder || NidType(nid) == kNidTypeSearchFolder; }
bool IsMessageNid(Nid nid) { return NidType(nid) == kNidTypeNormalMessage || NidType(nid) == kNidTypeAssocMessage; }
// A folder and its tables share one node index and differ in the type part, so a table is found
// from the folder's id alone, with no stored pointer.
Nid TableNid(Nid folder, uint8_t type) { return MakeNid(type, NidIndex(folder)); }

// Folds A to Z only; other letters are compared as they are, which is enough for the English
// folder names that FolderNamed looks for.
std::u16string Lower(std::u16string s) {
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
}

class PstBackend final : public StoreBackend {
public:
    explicit PstBackend(std::unique_ptr<NodeDb> db) : db_(std::move(db)) {}
    // A destructor must not throw, so a failure while closing is dropped here. A caller that needs
    // to know of it calls Close() itself.
    ~PstBackend() override {
        try {
            Close();
        } catch (...) {
        }
    }

    // Fills the state kept in memory from the file: the store uid and the name map. It runs after
    // opening and again after an abort, when the names added by the failed change have to go.
    void LoadStoreState() {
        PropertyBag store = StorePc();
        Bytes key = store.GetBinary(PID_RECORD_KEY);
        // A record key of another length is ignored, because entry ids have room for exactly 16
        // bytes of uid.
        if (key.size() == 16) uid_ = key;
        if (auto map = db_->FindNode(kNidNameToIdMap)) {
            SubnodeMap subs = db_->ReadSubnodes(map->sub);
            names_.Load(ReadPropertyContext(*db_, map->data, subs));
        }
    }

    // Builds the content of a new, empty file and commits it. The order matters: the uid comes
    // before the first entry id, and each parent folder before its children, since MakeFolder adds
    // a row to a table the parent must already have.
    void Initialize(const std::u16string& displayName, const std::u16string& password) {
        uid_.resize(16);
        std::random_device rd;
        for (auto& b : uid_) b = uint8_t(rd());
        bool unicode = db_->form().unicode;
        // An ANSI file holds 8-bit strings, so text is converted to code page 1252 there and kept
        // as UTF-16 in a Unicode file.
        auto text = [&](const std::u16string& s) {
            return unicode ? PropValue::Unicode(s) : PropValue::String8(EncodeCodePage(s, 1252));
        };
        // The fixed nodes every store has: store object, name map, folder and table templates,
        // search queues, and the folders of a new store.
        PropertyBag store;
        store.Set(PID_DISPLAY_NAME, text(displayName));
        store.Set(PID_RECORD_KEY, PropValue::Binary(uid_));
        store.Set(PID_IPM_SUBTREE_ENTRYID, PropValue::Binary(MakeEntryId(kNidIpmSubtree)));
        store.Set(PID_IPM_WASTEBASKET_ENTRYID, PropValue::Binary(MakeEntryId(kNidDeletedItems)));
        store.Set(PID_FINDER_ENTRYID, PropValue::Binary(MakeEntryId(kNidSearchRoot)));
        store.Set(PID_VALID_FOLDER_MASK, PropValue::Int32(0x89));
        // Without a password the property is left out altogether; with one, the file gets the
        // checksum of its 1252 bytes, not the text.
        if (!password.empty()) {
            std::string pw = EncodeCodePage(password, 1252);
            store.Set(PID_STORE_PASSWORD_CRC, PropValue::Int32(int32_t(ComputeCrc(reinterpret_cast<const uint8_t*>(pw.data()), pw.size()))));
        }
        WritePcNode(kNidMessageStore, 0, store);
        WritePcNode(kNidNameToIdMap, 0, names_.Encode());
        WritePcNode(kNidNormalFolderTemplate, 0, PropertyBag());
        WritePcNode(kNidSearchFolderTemplate, 0, PropertyBag());
        // These nodes exist with no data, no sub-nodes and no parent.
        for (Nid nid : {kNidSearchManagementQueue, kNidSearchActivityList, kNidSearchDomainObject}) db_->PutNode({nid, 0, 0, 0});
        WriteEmptyTable(kNidHierarchyTableTemplate, HierarchyColumns(unicode));
        WriteEmptyTable(kNidContentsTableTemplate, ContentsColumns(unicode));
        WriteEmptyTable(kNidAssocContentsTableTemplate, ContentsColumns(unicode));
        WriteEmptyTable(kNidSearchContentsTableTemplate, ContentsColumns(unicode));
        WriteEmptyTable(kNidAttachmentTable, AttachmentColumns(unicode));
        WriteEmptyTable(kNidRecipientTable, RecipientColumns(unicode));
        // New folder ids are counted from just past the highest fixed one used here, so that
        // NewNid cannot hand out the id of a folder made below.
        db_->header().nextNidIndex[kNidTypeNormalFolder] = NidIndex(kNidDeletedItems) + 1;
        // The root is its own parent, which tells MakeFolder not to list it in any hierarchy
        // table.
        MakeFolder(kNidRootFolder, kNidRootFolder, FolderProps(text(u""), nullptr));
        MakeFolder(kNidIpmSubtree, kNidRootFolder, FolderProps(text(displayName), nullptr));
        MakeFolder(kNidSearchRoot, kNidRootFolder, FolderProps(text(u"Search Root"), nullptr));
        PropertyBag note = FolderProps(text(u"Deleted Items"), nullptr);
        note.Set(PID_CONTAINER_CLASS, text(u"IPF.Note"));
        MakeFolder(kNidDeletedItems, kNidIpmSubtree, note);
        // The bag is used again with another name, so the Inbox gets the same container class as
        // Deleted Items.
        note.Set(PID_DISPLAY_NAME, text(u"Inbox"));
        // The Inbox has no fixed id and no entry id in the store object; DefaultFolder finds it
        // later by this name.
        MakeFolder(db_->NewNid(kNidTypeNormalFolder), kNidIpmSubtree, note);
        db_->Commit(true);  // the file is complete before it appears under its name
    }

    // ---- StoreBackend ----

    bool IsUnicode() const override { return db_->form().unicode; }

    PropertyBag StoreProperties() override {
        return Reading([&] { return StorePc(); });
    }

    NodeId RootFolder() override { return kNidRootFolder; }

    NodeId IpmSubtree() override {
        return Reading([&] { return NodeId(FolderFromStoreProp(PID_IPM_SUBTREE_ENTRYID).value_or(kNidIpmSubtree)); });
    }

    // Looks for the entry id in the store object first and falls back to the English name under
    // the IPM subtree. The Inbox is looked up by name alone, and an unknown kind gives no folder.
    std::optional<NodeId> DefaultFolder(int kind) override {
        return Reading([&]() -> std::optional<NodeId> {
            switch (kind) {
            case DEFAULT_FOLDER_DELETED_ITEMS:
                if (auto f = FolderFromStoreProp(PID_IPM_WASTEBASKET_ENTRYID)) return *f;
                return FolderNamed(u"deleted items");
            case DEFAULT_FOLDER_OUTBOX:
                if (auto f = FolderFromStoreProp(kIpmOutboxEntryId)) return *f;
                return FolderNamed(u"outbox");
            case DEFAULT_FOLDER_SENT_ITEMS:
                if (auto f = FolderFromStoreProp(kIpmSentMailEntryId)) return *f;
                return FolderNamed(u"sent items");
            case DEFAULT_FOLDER_INBOX:
                return FolderNamed(u"inbox");
            default:
                return std::nullopt;
            }
        });
    }

    NodeId ParentFolder(NodeId folder) override {
        return Reading([&] {
            NodeEntry e = Folder(folder);
            // The root, and a folder whose node records no parent, are reported as their own
            // parent, so a caller walking upwards must stop when the id repeats.
            return NodeId(e.nid == kNidRootFolder || e.parent == 0 ? e.nid : e.parent);
        });
    }

    std::vector<NodeId> SubFolders(NodeId folder) override {
        return Reading([&] { return RowIds(TableNid(Folder(folder).nid, kNidTypeHierarchyTable)); });
    }

    PropertyBag FolderProperties(NodeId folder) override {
        return Reading([&] { return ReadPc(Folder(folder).nid); });
    }

    NodeId CreateFolder(NodeId parent, const PropertyBag& props) override {
        return Mutate([&] {
            Nid parentNid = Folder(parent).nid;
            // The name is required before an id is taken, as the hierarchy row of a nameless
            // folder would have nothing to show.
            PST_REQUIRE(props.Has(PID_DISPLAY_NAME), "a folder needs a display name");
            Nid nid = db_->NewNid(kNidTypeNormalFolder);
            MakeFolder(nid, parentNid, FolderProps(PropValue(), &props));
            return NodeId(nid);
        });
    }

    // Merges the given properties into the stored ones; those not mentioned keep their values. The
    // same values then go to the folder's row in its parent's table.
    void SetFolderProperties(NodeId folder, const PropertyBag& props) override {
        Mutate([&] {
            NodeEntry e = Folder(folder);
            PropertyBag converted = props;
            // The conversion comes before both writes: a table cell is only updated when the value
            // has the type of its column, so UTF-16 text would be passed over in an ANSI file.
            if (!IsUnicode()) ConvertToString8(converted, 1252);
            PropertyBag current = ReadPc(e.nid);
            for (auto& [id, v] : converted.All()) current.Set(id, v);
            RewritePc(e, current);
            if (e.nid != kNidRootFolder) UpdateTableRow(TableNid(e.parent, kNidTypeHierarchyTable), e.nid, converted);
            return 0;
        });
    }

    void DeleteFolder(NodeId folder) override {
        Mutate([&] {
            NodeEntry e = Folder(folder);
            // The subtree is taken from the store object rather than from the fixed id, as a file
            // may keep it under another folder.
            if (e.nid == kNidRootFolder || e.nid == IpmSubtreeNid() || e.nid == kNidSearchRoot)
                throw MapiError(MAPI_E_NO_ACCESS, "This folder belongs to the structure of the store and cannot be deleted");
            // The entry in e is a copy, so its parent can still be used once the node is erased.
            // The row in the parent's table is not part of the tree and is removed here.
            DeleteFolderTree(e);
            Nid hierarchy = TableNid(e.parent, kNidTypeHierarchyTable);
            TableContext& table = OpenTable(hierarchy);
            table.Remove(e.nid);
            bool hasSubfolders = table.RowCount() > 0;
            SaveTable(hierarchy, table);
            // When the last subfolder goes, the parent's flag must follow, both in the parent
            // itself and in the row that its own parent keeps for it.
            if (!hasSubfolders) SetSubfoldersFlag(e.parent, false);
            return 0;
        });
    }

    std::vector<NodeId> Messages(NodeId folder) override {
        return Reading([&] { return RowIds(TableNid(Folder(folder).nid, kNidTypeContentsTable)); });
    }

    Message LoadMessage(NodeId message) override {
        return Reading([&] {
            NodeEntry e = MessageNode(message);
            Message m = ReadMessageNode(*db_, e.data, e.sub);
            // Named properties carry store-wide ids, so the message takes along the store's name
            // list to give them meaning outside the store.
            m.names = names_.Names();
            return m;
        });
    }

    PropertyBag MessageProperties(NodeId message) override {
        return Reading([&] {
            NodeEntry e = MessageNode(message);
            return ReadMessageProperties(*db_, e.data, e.sub);
        });
    }

    NodeId CreateMessage(NodeId folder, const Message& message) override {
        return Mutate([&] {
            Nid folderNid = Folder(folder).nid;
            // Prepare has to run first: the node and the table row are both written from its
            // result, so they agree on property ids and string types.
            Message m = Prepare(message);
            Nid nid = db_->NewNid(kNidTypeNormalMessage);
            NodeRoots roots = WriteMessageNode(*db_, m);
            db_->PutNode({nid, roots.data, roots.sub, folderNid});
            TableContext& contents = OpenTable(TableNid(folderNid, kNidTypeContentsTable));
            contents.Append(nid, m.props);
            SaveTable(TableNid(folderNid, kNidTypeContentsTable), contents);
            AdjustCounts(folderNid, 1, IsUnread(m.props) ? 1 : 0);
            // Prepare may have added names. Saving them in the same transaction keeps a message
            // from being committed with ids that the name map in the file does not know.
            SaveNamesIfChanged();
            return NodeId(nid);
        });
    }

    void UpdateMessage(NodeId messageId, const Message& message) override {
        Mutate([&] {
            NodeEntry e = MessageNode(messageId);
            // The old read state must be fetched before the data is freed below.
            bool wasUnread = IsUnread(ReadMessageProperties(*db_, e.data, e.sub));
            Message m = Prepare(message);
            db_->FreeNodeData(e.data, e.sub);
            NodeRoots roots = WriteMessageNode(*db_, m);
            db_->PutNode({e.nid, roots.data, roots.sub, e.parent});
            Nid tableNid = TableNid(e.parent, NidType(e.nid) == kNidTypeAssocMessage ? kNidTypeAssocContentsTable : kNidTypeContentsTable);
            TableContext& table = OpenTable(tableNid);
            // The row is removed and added anew, so cells of properties that the new message lacks
            // do not survive. It may therefore end up at another row number.
            table.Remove(e.nid);
            table.Append(e.nid, m.props);
            SaveTable(tableNid, table);
            int delta = (IsUnread(m.props) ? 1 : 0) - (wasUnread ? 1 : 0);
            if (delta) AdjustCounts(e.parent, 0, delta);
            SaveNamesIfChanged();
            return 0;
        });
    }

    void DeleteMessage(NodeId message) override {
        Mutate([&] {
            NodeEntry e = MessageNode(message);
            bool unread = IsUnread(ReadMessageProperties(*db_, e.data, e.sub));
            db_->FreeNodeData(e.data, e.sub);
            db_->EraseNode(e.nid);
            bool assoc = NidType(e.nid) == kNidTypeAssocMessage;
            Nid tableNid = TableNid(e.parent, assoc ? kNidTypeAssocContentsTable : kNidTypeContentsTable);
            TableContext& table = OpenTable(tableNid);
            table.Remove(e.nid);
            SaveTable(tableNid, table);
            // Associated messages are left out of the folder's counts, so deleting one changes
            // only its table.
            if (!assoc) AdjustCounts(e.parent, -1, unread ? -1 : 0);
            return 0;
        });
    }

    Bytes EntryId(NodeId node) override {
        return Reading([&] {
            if (!db_->FindNode(Nid(node))) throw MapiError(MAPI_E_NOT_FOUND, "The item " + Hex(node) + " does not exist in the store");
            return MakeEntryId(Nid(node));
        });
    }

    // Accepts only ids of this store: 24 bytes, four zero bytes, this store's uid, then an
    // existing node. An id from elsewhere gives no node rather than an error.
    std::optional<NodeId> NodeFromEntryId(const Bytes& id) override {
        return Reading([&]() -> std::optional<NodeId> {
            if (id.size() != kEntryIdSize || ReadLE32(id.data()) != 0 || !std::equal(uid_.begin(), uid_.end(), id.begin() + 4))
                return std::nullopt;
            Nid nid = ReadLE32(&id[20]);
            if (!db_->FindNode(nid)) return std::nullopt;
            return NodeId(nid);
        });
    }

    // A known name is answered without a transaction, and so also works in a read-only file. An
    // unknown one gives 0 unless create is set.
    PropId NamedPropId(const NamedProp& name, bool create) override {
        if (PropId id = names_.Find(name)) return id;
        if (!create) return 0;
        return Mutate([&] {
            PropId id = names_.Add(name);
            namesChanged_ = true;
            SaveNamesIfChanged();
            return id;
        });
    }

    std::vector<NamedProp> NamedProps() override { return names_.Names(); }

    void Close() override {
        if (closed_) return;
        // Set before the file is closed, so that if closing throws, the destructor does not try it
        // a second time.
        closed_ = true;
        db_->Close();
    }

private:
    // Every change runs as one transaction: durable when it returns, undone when it raises.
    template <class F>
    auto Mutate(F&& body) -> decltype(body()) {
        if (closed_) throw MapiError(MAPI_E_CALL_FAILED, "The PST store is closed");
        if (!db_->Writable()) throw MapiError(MAPI_E_NO_ACCESS, "The PST file \"" + db_->file().Path() + "\" is read-only");
        try {
            // The result is held in a variable across the commit, so a body cannot return void;
            // those with nothing to report return 0.
            auto result = body();
            db_->Commit();
            // Dropping tables has to wait until the body is done, since it works with references
            // into tables_.
            if (tables_.size() > kMaxOpenTables) tables_.clear();
            return result;
        } catch (...) {
            // The order undoes memory and file together: the tables with unsaved rows go first,
            // then the file returns to the last commit, and only then are the uid and names read
            // from it again.
            tables_.clear();
            db_->Abort();
            namesChanged_ = false;
            LoadStoreState();
            Rethrow();
        }
    }

    template <class F>
    auto Reading(F&& body) -> decltype(body()) {
        if (closed_) throw MapiError(MAPI_E_CALL_FAILED, "The PST store is closed");
        try {
            return body();
        } catch (...) {
            Rethrow();
        }
    }

    // Turns the exception being handled into a MapiError and must be called from inside a catch
    // block. bad_alloc is caught before std::exception, its base class; anything not derived from
    // either passes through as it is.
    [[noreturn]] static void Rethrow() {
        try {
            throw;
        } catch (const MapiError&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw MapiError(MAPI_E_NOT_ENOUGH_MEMORY, "Not enough memory for the PST operation: MAPI_E_NOT_ENOUGH_MEMORY (0x8007000E)");
        } catch (const std::exception& e) {
            throw MapiError(MAPI_E_CALL_FAILED, std::string("The PST operation failed: ") + e.what());
        }
    }

    // Bytes 0 to 3 stay zero, 4 to 19 hold the uid and 20 to 23 the node id in little-endian
    // order, which makes 24.
    Bytes MakeEntryId(Nid nid) const {
        Bytes id(kEntryIdSize, 0);  // flags, store uid, node id
        std::copy(uid_.begin(), uid_.end(), id.begin() + 4);
        PutLE32(&id[20], nid);
        return id;
    }

    PropertyBag StorePc() { return ReadPc(kNidMessageStore); }

    NodeEntry Node(Nid nid) {
        auto e = db_->FindNode(nid);
        if (!e) throw MapiError(MAPI_E_NOT_FOUND, "The item " + Hex(nid) + " does not exist in the store: MAPI_E_NOT_FOUND (0x8004010F)");
        return *e;
    }
    NodeEntry Folder(NodeId id) {
        // A NodeId is wider than a Nid, so the range is checked before the cast: 0x100000122 would
        // otherwise be cut down to 0x122 and name another node.
        if (id > 0xFFFFFFFFu || !IsFolderNid(Nid(id))) throw MapiError(MAPI_E_INVALID_PARAMETER, "The id " + Hex(id) + " is not a folder");
        return Node(Nid(id));
    }
    NodeEntry MessageNode(NodeId id) {
        if (id > 0xFFFFFFFFu || !IsMessageNid(Nid(id))) throw MapiError(MAPI_E_INVALID_PARAMETER, "The id " + Hex(id) + " is not a message");
        return Node(Nid(id));
    }

    PropertyBag ReadPc(Nid nid) {
        NodeEntry e = Node(nid);
        SubnodeMap subs = db_->ReadSubnodes(e.sub);
        return ReadPropertyContext(*db_, e.data, subs);
    }

    // Writes the properties and points the node at them. What the node held before is not freed,
    // so an existing node goes through RewritePc.
    void WritePcNode(Nid nid, Nid parent, const PropertyBag& props) {
        SubnodeMap subs;
        Bid data = WritePropertyContext(*db_, props, subs);
        db_->PutNode({nid, data, db_->WriteSubnodes(subs), parent});
    }

    // The entry must be the node's current one, because its data and sub-node roots are what gets
    // freed.
    void RewritePc(const NodeEntry& e, const PropertyBag& props) {
        db_->FreeNodeData(e.data, e.sub);
        WritePcNode(e.nid, e.parent, props);
    }

    void WriteEmptyTable(Nid nid, const std::vector<PropTag>& columns) {
        // A table still open under this id would hide the empty one from the next OpenTable.
        tables_.erase(nid);
        TableContext table = TableContext::Create(*db_, columns);
        auto [data, sub] = table.Save();
        db_->PutNode({nid, data, sub, 0});
    }

    // Tables stay open between changes, so a save changes only what it touches of them. The
    // open tables are those of the last commit: a failed change drops them all.
    TableContext& OpenTable(Nid nid) {
        auto it = tables_.find(nid);
        if (it != tables_.end()) return it->second;
        NodeEntry e = Node(nid);
        return tables_.emplace(nid, TableContext::Open(*db_, e.data, e.sub)).first->second;
    }

    // Save returns new roots, and without the PutNode the node would still point to the old ones.
    // The parent is carried over unchanged.
    void SaveTable(Nid nid, TableContext& table) {
        NodeEntry e = Node(nid);
        auto [data, sub] = table.Save();
        db_->PutNode({nid, data, sub, e.parent});
    }

    void UpdateTableRow(Nid tableNid, Nid row, const PropertyBag& cells) {
        TableContext& table = OpenTable(tableNid);
        // A table without this row is left alone and not saved.
        if (table.Update(row, cells)) SaveTable(tableNid, table);
    }

    std::vector<NodeId> RowIds(Nid tableNid) {
        std::vector<uint32_t> rows = OpenTable(tableNid).RowIds();
        std::vector<NodeId> ids(rows.begin(), rows.end());
        // Removing a row moves the last one into its place, so the order in the table depends on
        // past deletions. Sorting by id gives callers a steady order.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // With given properties the name argument is not used; the bag is expected to hold the name
    // already.
    PropertyBag FolderProps(const PropValue& name, const PropertyBag* given) {
        PropertyBag p;
        if (given) {
            p = *given;
            if (!IsUnicode()) ConvertToString8(p, 1252);
        } else {
            p.Set(PID_DISPLAY_NAME, name);
        }
        // A folder starts empty, so counts and flag copied from another folder's properties are
        // overwritten here.
        p.Set(PID_CONTENT_COUNT, PropValue::Int32(0));
        p.Set(PID_CONTENT_UNREAD, PropValue::Int32(0));
        p.Set(PID_SUBFOLDERS, PropValue::Bool(false));
        return p;
    }

    // A folder is its property context and its three tables; it is listed in its parent's hierarchy.
    void MakeFolder(Nid nid, Nid parent, const PropertyBag& props) {
        bool unicode = IsUnicode();
        WritePcNode(nid, parent, props);
        for (auto [type, columns] : {std::pair{kNidTypeHierarchyTable, HierarchyColumns(unicode)},
                                     std::pair{kNidTypeContentsTable, ContentsColumns(unicode)},
                                     std::pair{kNidTypeAssocContentsTable, ContentsColumns(unicode)}})
            WriteEmptyTable(TableNid(nid, type), columns);
        if (nid == parent) return;
        Nid hierarchy = TableNid(parent, kNidTypeHierarchyTable);
        TableContext& table = OpenTable(hierarchy);
        // The row is filled from the same bag as the folder's own properties, so the two copies
        // start out equal.
        table.Append(nid, props);
        SaveTable(hierarchy, table);
        SetSubfoldersFlag(parent, true);
    }

    void SetSubfoldersFlag(Nid folder, bool value) {
        NodeEntry e = Node(folder);
        PropertyBag props = ReadPc(folder);
        // A missing property reads as -1 and differs from both 0 and 1, so it is written. When the
        // flag is already right, neither the folder nor its parent's row is rewritten.
        if (props.GetInt(PID_SUBFOLDERS, -1) == (value ? 1 : 0)) return;
        props.Set(PID_SUBFOLDERS, PropValue::Bool(value));
        RewritePc(e, props);
        if (folder != kNidRootFolder && e.parent) {
            PropertyBag cell;
            cell.Set(PID_SUBFOLDERS, PropValue::Bool(value));
            UpdateTableRow(TableNid(e.parent, kNidTypeHierarchyTable), folder, cell);
        }
    }

    // Adds the two deltas to the folder's counts and puts the results in its properties and in its
    // row in the parent's table.
    void AdjustCounts(Nid folder, int count, int unread) {
        NodeEntry e = Node(folder);
        PropertyBag props = ReadPc(folder);
        PropertyBag cells;
        // Counts in a file may disagree with its tables, so they stop at zero: a stored 0 with a
        // delta of -1 stays 0.
        cells.Set(PID_CONTENT_COUNT, PropValue::Int32(int32_t(std::max<int64_t>(0, props.GetInt(PID_CONTENT_COUNT) + count))));
        cells.Set(PID_CONTENT_UNREAD, PropValue::Int32(int32_t(std::max<int64_t>(0, props.GetInt(PID_CONTENT_UNREAD) + unread))));
        for (auto& [id, v] : cells.All()) props.Set(id, v);
        RewritePc(e, props);
        if (folder != kNidRootFolder && e.parent) UpdateTableRow(TableNid(e.parent, kNidTypeHierarchyTable), folder, cells);
    }

    // The other flag bits do not matter: 0x08 is unread, 0x09 is read.
    static bool IsUnread(const PropertyBag& props) { return (props.GetInt(PID_MESSAGE_FLAGS) & kMsgFlagRead) == 0; }

    // Deletes from the leaves up: subfolders, then messages, tables and the folder itself. The
    // folder's row in its parent's table is left to the caller, because for nested folders that
    // whole table goes anyway.
    void DeleteFolderTree(const NodeEntry& folder) {
        for (NodeId sub : RowIds(TableNid(folder.nid, kNidTypeHierarchyTable))) DeleteFolderTree(Node(Nid(sub)));
        for (uint8_t type : {kNidTypeContentsTable, kNidTypeAssocContentsTable})
            for (NodeId id : RowIds(TableNid(folder.nid, type))) {
                // A row whose node is already gone is passed over, so a damaged listing does not
                // keep the folder from being deleted.
                if (auto e = db_->FindNode(Nid(id))) {
                    db_->FreeNodeData(e->data, e->sub);
                    db_->EraseNode(e->nid);
                }
            }
        for (uint8_t type : {kNidTypeHierarchyTable, kNidTypeContentsTable, kNidTypeAssocContentsTable}) {
            // The open table must go together with its node; a later OpenTable would otherwise
            // return rows whose blocks have been freed.
            tables_.erase(TableNid(folder.nid, type));
            if (auto t = db_->FindNode(TableNid(folder.nid, type))) {
                db_->FreeNodeData(t->data, t->sub);
                db_->EraseNode(t->nid);
            }
        }
        db_->FreeNodeData(folder.data, folder.sub);
        db_->EraseNode(folder.nid);
    }

    // The message in the store's terms: store-wide named ids and the form's string types.
    Message Prepare(const Message& message) {
        // Works on a copy, so the caller's message keeps its own ids and strings.
        Message m = message;
        std::vector<NamedProp> own = m.names;
        RemapNamedProps(m, [&](const NamedProp& name) {
            PropId id = names_.Find(name);
            if (!id) {
                id = names_.Add(name);
                namesChanged_ = id != 0;
            }
            return id;
        });
        // Required properties are added before the conversion, so any text among them also gets
        // the 8-bit type in an ANSI file.
        AddRequiredProperties(m);
        if (!IsUnicode()) ConvertMessageToString8(m);
        return m;
    }

    void SaveNamesIfChanged() {
        if (!namesChanged_) return;
        NodeEntry e = Node(kNidNameToIdMap);
        RewritePc(e, names_.Encode());
        namesChanged_ = false;
    }

    Nid IpmSubtreeNid() { return FolderFromStoreProp(PID_IPM_SUBTREE_ENTRYID).value_or(kNidIpmSubtree); }

    // Reads a folder's node id from an entry id in the store object. A wrong length, a node that
    // is no folder or one that does not exist gives nothing, and callers fall back to a default.
    std::optional<Nid> FolderFromStoreProp(PropId id) {
        Bytes entry = StorePc().GetBinary(id);
        if (entry.size() != kEntryIdSize) return std::nullopt;
        Nid nid = ReadLE32(&entry[20]);
        if (!IsFolderNid(nid) || !db_->FindNode(nid)) return std::nullopt;
        return nid;
    }

    // Searches only the direct children of the IPM subtree. The argument must be in lower case
    // already, since only the stored name is folded.
    std::optional<NodeId> FolderNamed(const std::u16string& lowerName) {
        Nid ipm = IpmSubtreeNid();
        if (!db_->FindNode(ipm)) return std::nullopt;
        TableContext& table = OpenTable(TableNid(ipm, kNidTypeHierarchyTable));
        std::vector<TableRow> rows = table.Rows();
        // With several folders of the same name, the one with the lowest id wins, whatever the
        // order of the rows.
        std::sort(rows.begin(), rows.end(), [](const TableRow& a, const TableRow& b) { return a.id < b.id; });
        for (auto& row : rows)
            if (Lower(row.cells.GetText(PID_DISPLAY_NAME)) == lowerName) return NodeId(row.id);
        return std::nullopt;
    }

    std::unique_ptr<NodeDb> db_;
    // Declared after db_ and so destroyed before it, as each table holds a reference to the
    // database.
    std::map<Nid, TableContext> tables_;
    NameMap names_;
    bool namesChanged_ = false;
    // Must stay 16 bytes long: MakeEntryId copies all of it to offset 4, and the node id follows
    // at 20.
    Bytes uid_ = Bytes(16, 0);
    bool closed_ = false;
};

// A new name lives in the folder, not in the file, so the folder needs its own fsync to keep the
// name after a power loss. Failures are ignored, as the store itself is already written.
void SyncFolderOf(const std::string& path) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Files "<name>.pst.creating-<pid>-<n>" whose creating process is gone are what interrupted
// creations left behind; those of running processes are still being built.
void RemoveStaleCreations(const std::string& path) {
    // Nine digits at most keep the number within the range of pid_t. "mail.pst.creating-4711-52"
    // gives process 4711.
    static const std::regex pattern(R"(.*\.pst\.creating-([0-9]{1,9})-[0-9]+)", std::regex::icase);
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        std::smatch m;
        std::string name = entry.path().filename().string();
        if (!std::regex_match(name, m, pattern)) continue;
        struct stat st;
        // lstat does not follow links, so only regular files of this user in this folder are
        // candidates for removal.
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
        pid_t pid = pid_t(std::stol(m[1].str()));
        // Signal 0 sends nothing and only asks whether the process exists. EPERM means that it
        // runs under another user, so only ESRCH lets the file be removed.
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) ::unlink(entry.path().c_str());
    }
}

// The name is in the target's own folder because link() cannot cross file systems, and its ending
// must keep matching the pattern in RemoveStaleCreations.
std::string TempNameFor(const std::string& path) {
    std::random_device rd;
    return path + ".creating-" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000);
}

}  // namespace
}  // namespace pst

std::unique_ptr<StoreBackend> CreatePstStore(const std::string& utf8Path, bool unicode, const std::u16string& displayName,
                                             const std::u16string& password, const PstOptions& options) {
    std::error_code ec;
    // An early answer that saves the work of building a store; a file that appears after this
    // check is still caught by link() below.
    if (std::filesystem::exists(utf8Path, ec))
        throw MapiError(MAPI_E_COLLISION, "The PST file \"" + utf8Path + "\" already exists: MAPI_E_COLLISION (0x80040604)");
    // The store is built under a temporary name and linked into place once complete.
    pst::RemoveStaleCreations(utf8Path);
    std::string temp = pst::TempNameFor(utf8Path);
    std::unique_ptr<pst::PstBackend> backend;
    try {
        auto db = pst::NodeDb::Create(temp, unicode, options.sizeLimit);
        // From here on, messages that take their path from the file name the one the caller gave.
        db->file().SetPath(utf8Path);
        db->SetDurable(options.durable);
        backend = std::make_unique<pst::PstBackend>(std::move(db));
        backend->Initialize(displayName, password);
        // link() fails when the target exists, where rename() would replace it, so a store made
        // meanwhile by another process is not overwritten.
        if (::link(temp.c_str(), utf8Path.c_str()) != 0) {
            // Saved at once, because building the message may change errno.
            int err = errno;
            if (err == EEXIST)
                throw MapiError(MAPI_E_COLLISION, "The PST file \"" + utf8Path + "\" already exists: MAPI_E_COLLISION (0x80040604)");
            throw MapiError(MAPI_E_DISK_ERROR, "The PST file \"" + utf8Path + "\" cannot be created: " + std::strerror(err));
        }
    } catch (const MapiError& e) {
        // The backend closes the file before its temporary name is removed.
        backend.reset();
        ::unlink(temp.c_str());
        // The file being built has a temporary name; the caller knows only the path it gave.
        std::string text = e.what();
        // The search goes on after the replaced text. The final path is the beginning of the
        // temporary one, so each replacement shortens the message and the loop ends.
        for (size_t at = text.find(temp); at != std::string::npos; at = text.find(temp, at + utf8Path.size()))
            text.replace(at, temp.size(), utf8Path);
        throw MapiError(e.hr(), text);
    } catch (...) {
        backend.reset();
        ::unlink(temp.c_str());
        throw;
    }
    ::unlink(temp.c_str());
    // Comes after the unlink, so one sync covers both the new name and the removal of the
    // temporary one.
    if (options.durable) pst::SyncFolderOf(utf8Path);
    return backend;
}

std::unique_ptr<StoreBackend> OpenPstStore(const std::string& utf8Path, const PstOptions& options) {
    try {
        auto db = pst::NodeDb::Open(utf8Path, options.sizeLimit, true);
        db->SetDurable(options.durable);
        auto backend = std::make_unique<pst::PstBackend>(std::move(db));
        backend->LoadStoreState();
        return backend;
    } catch (const MapiError& e) {
        // Only the corruption message gets the path put in front; other errors pass unchanged.
        if (e.hr() == MAPI_E_CORRUPT_DATA)
            throw MapiError(e.hr(), "\"" + utf8Path + "\": " + e.what());
        throw;
    } catch (const std::bad_alloc&) {
        throw MapiError(MAPI_E_NOT_ENOUGH_MEMORY, "Not enough memory to open \"" + utf8Path + "\"");
    }
}

}  // namespace mapi
