#include "StoreObjects.h"

#include <algorithm>

#include "CString.h"
#include "FolderObjects.h"
#include "Logons.h"

namespace mapi {

namespace {
bool SameText(const std::u16string& a, const std::u16string& b) { return CString(a).CompareNoCase(CString(b)) == 0; }

std::optional<Bytes> ParseHex(const std::u16string& text) {
    if (text.empty() || text.size() % 2) return std::nullopt;
    Bytes out;
    for (size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (char16_t c : {text[i], text[i + 1]}) {
            int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
            if (d < 0) return std::nullopt;
            value = value * 16 + d;
        }
        out.push_back(uint8_t(value));
    }
    return out;
}

std::shared_ptr<OpenStore> StoreNamed(SessionState& session, const std::u16string& name) {
    for (const auto& store : session.stores)
        if (SameText(store->DisplayName(), name)) return store;
    throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): the session has no store named \"" +
                                          Utf16ToUtf8(name) + "\"");
}

std::shared_ptr<OpenStore> StoreAt(SessionState& session, int32_t index) {
    if (index < 1 || size_t(index) > session.stores.size())
        throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): there is no store " + std::to_string(index) +
                                              "; the session has " + std::to_string(session.stores.size()));
    return session.stores[size_t(index) - 1];
}

// Another user's mailbox, or the session's own when the name is that of the logged-on account.
std::shared_ptr<OpenStore> MailboxOf(SessionState& session, const std::u16string& name, StoreRole role) {
    if (role == StoreRole::OtherMailbox)
        for (const auto& store : session.stores)
            if ((store->Role() == StoreRole::OtherMailbox || store->Role() == StoreRole::Mailbox) &&
                SameText(store->DisplayName(), name))
                return store;
    const AccountSettings& account = AccountNamed(session, name);
    if (role == StoreRole::OtherMailbox && &account == session.account) role = StoreRole::Mailbox;
    return OpenAccountStore(session, account, role);
}
}  // namespace

VARIANT StoreResult(const std::shared_ptr<SessionState>& session, std::shared_ptr<OpenStore> store) {
    return ObjectResult(new StoreObject(session, std::move(store)));
}

VARIANT StoresObject::Call(DISPID dispid, WORD flags, const DispatchArgs& args) {
    static const Member<StoresObject> members[] = {
        {4, Kind::Get, 0, 0, &StoresObject::DefaultStore},
        {2, Kind::Get, 0, 0, &StoresObject::Count},
        {3, Kind::Method, 1, 2, &StoresObject::Item},
        {0, Kind::Get, 1, 1, &StoresObject::Item},
        {0x6002000F, Kind::Method, 1, 3, &StoresObject::OpenMailbox},
        {0x60020011, Kind::Method, 1, 3, &StoresObject::OpenMailboxArchive},
        {7, Kind::Method, 0, 0, &StoresObject::PublicFolderStore},
    };
    return CallMember(*this, members, dispid, flags, args);
}

VARIANT StoresObject::DefaultStore(const DispatchArgs&) {
    if (Session().stores.empty())
        throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): the session has no store; it is not logged on");
    return StoreResult(SharedSession(), Session().stores.front());
}

VARIANT StoresObject::Count(const DispatchArgs&) { return IntResult(int32_t(Session().stores.size())); }

VARIANT StoresObject::Item(const DispatchArgs& args) {
    if (args.At(0).vt == VT_BSTR) return StoreResult(SharedSession(), StoreNamed(Session(), args.Text(0)));
    return StoreResult(SharedSession(), StoreAt(Session(), args.Int(0)));
}

VARIANT StoresObject::OpenMailbox(const DispatchArgs& args) {
    return StoreResult(SharedSession(), MailboxOf(Session(), args.Text(0), StoreRole::OtherMailbox));
}

VARIANT StoresObject::OpenMailboxArchive(const DispatchArgs& args) {
    return StoreResult(SharedSession(), MailboxOf(Session(), args.Text(0), StoreRole::Archive));
}

VARIANT StoresObject::PublicFolderStore(const DispatchArgs&) {
    return StoreResult(SharedSession(), mapi::PublicFolderStore(Session()));
}

VARIANT StoreObject::Call(DISPID dispid, WORD flags, const DispatchArgs& args) {
    static const Member<StoreObject> members[] = {
        {10, Kind::Get, 0, 0, &StoreObject::Name},
        {101, Kind::Get, 0, 0, &StoreObject::KindNumber},
        {103, Kind::Get, 0, 0, &StoreObject::RootFolder},
        {104, Kind::Get, 0, 0, &StoreObject::IpmRootFolder},
        {105, Kind::Method, 1, 1, &StoreObject::DefaultFolder},
        {8, Kind::Method, 1, 2, &StoreObject::FolderByEntryId},
    };
    return CallMember(*this, members, dispid, flags, args);
}

VARIANT StoreObject::Folder(NodeId node) { return FolderResult(SharedSession(), store_, node); }

VARIANT StoreObject::Name(const DispatchArgs&) { return TextResult(store_->DisplayName()); }

VARIANT StoreObject::KindNumber(const DispatchArgs&) {
    store_->Backend();  // a closed store has no kind to report
    return IntResult(store_->Kind());
}

VARIANT StoreObject::RootFolder(const DispatchArgs&) { return Folder(store_->Backend().RootFolder()); }

VARIANT StoreObject::IpmRootFolder(const DispatchArgs&) { return Folder(store_->Backend().IpmSubtree()); }

VARIANT StoreObject::DefaultFolder(const DispatchArgs& args) {
    int32_t kind = args.Int(0);
    std::optional<NodeId> folder = store_->Backend().DefaultFolder(kind);
    if (!folder)
        throw MapiError(MAPI_E_NOT_FOUND,
                        "MAPI_E_NOT_FOUND (0x8004010F): the store has no default folder " + std::to_string(kind));
    return Folder(*folder);
}

// The flags (MAPI_BEST_ACCESS, MAPI_NO_CACHE) are accepted; folders are always opened for writing.
VARIANT StoreObject::FolderByEntryId(const DispatchArgs& args) {
    std::u16string text = args.Text(0);
    args.AcceptNumber(1);
    std::optional<Bytes> entryId = ParseHex(text);
    if (!entryId)
        throw MapiError(MAPI_E_INVALID_PARAMETER, "MAPI_E_INVALID_PARAMETER (0x80070057): \"" + Utf16ToUtf8(text) +
                                                      "\" is not an entry ID in hexadecimal");
    StoreBackend& backend = store_->Backend();
    std::optional<NodeId> node = backend.NodeFromEntryId(*entryId);
    bool isFolder = node && (*node == backend.RootFolder() || [&] {
                        std::vector<NodeId> siblings = backend.SubFolders(backend.ParentFolder(*node));
                        return std::find(siblings.begin(), siblings.end(), *node) != siblings.end();
                    }());
    if (!isFolder)
        throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): the store holds no folder with the entry ID " +
                                              Utf16ToUtf8(text));
    return Folder(*node);
}

}  // namespace mapi
