#include "RdoCalls.h"

namespace {
constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;
constexpr WORD kMethod = DISPATCH_METHOD;

VARIANT Text(const CString& text) { return MakeVariantText(text); }
VARIANT I4(int32_t value) { return MakeVariantI4(value); }
VARIANT Bool(BOOL value) { return MakeVariantBool(value != FALSE); }

void Call(const Rdo& target, DISPID id, WORD kind, std::vector<VARIANT> args = {}) {
    target.InvokeHelper(id, kind, VT_EMPTY, nullptr, std::move(args));
}

CString TextOf(const Rdo& target, DISPID id, WORD kind, std::vector<VARIANT> args = {}) {
    CString result;
    target.InvokeHelper(id, kind, VT_BSTR, &result, std::move(args));
    return result;
}

int32_t IntOf(const Rdo& target, DISPID id, WORD kind, std::vector<VARIANT> args = {}) {
    int32_t result = 0;
    target.InvokeHelper(id, kind, VT_I4, &result, std::move(args));
    return result;
}

Rdo ObjectOf(const Rdo& target, DISPID id, WORD kind, std::vector<VARIANT> args = {}) {
    LPDISPATCH result = nullptr;
    target.InvokeHelper(id, kind, VT_DISPATCH, &result, std::move(args));
    return Rdo(result);
}

VARIANT VariantOf(const Rdo& target, DISPID id, WORD kind, std::vector<VARIANT> args = {}) {
    VARIANT result;
    target.InvokeHelper(id, kind, VT_VARIANT, &result, std::move(args));
    return result;
}
}  // namespace

CString RdoGetVersion(const Rdo& s) { return TextOf(s, 0x6002001D, kGet); }
Rdo RdoOpenPstStore(const Rdo& s, const CString& path, const VARIANT& format, const VARIANT& displayName,
                    const VARIANT& password, const VARIANT& reserved) {
    return ObjectOf(s, 0x6002001F, kMethod, {Text(path), format, displayName, password, reserved});
}
void RdoLogonProfile(const Rdo& s, const VARIANT& profile, const VARIANT& password, const VARIANT& showDialog,
                     const VARIANT& newSession, const VARIANT& parentWindow, const VARIANT& noMailbox) {
    Call(s, 4, kMethod, {profile, password, showDialog, newSession, parentWindow, noMailbox});
}
void RdoLogonExchangeMailbox(const Rdo& s, const CString& mailbox, const CString& server) {
    Call(s, 5, kMethod, {Text(mailbox), Text(server)});
}
void RdoLogonHostedMailbox(const Rdo& s, const CString& user, const CString& userAgain, const CString& password) {
    Call(s, 0x6002003E, kMethod, {Text(user), Text(userAgain), Text(password)});
}
CString RdoDiscoverConnection(const Rdo& s, const CString& user, const VARIANT& userAgain, const VARIANT& password) {
    return TextOf(s, 0x60020042, kMethod, {Text(user), userAgain, password});
}
void RdoLogonWithConnection(const Rdo& s, const CString& user, const CString& connection) {
    Call(s, 0x60020043, kMethod, {Text(user), Text(connection)});
}
BOOL RdoGetLoggedOn(const Rdo& s) {
    BOOL result = FALSE;
    s.InvokeHelper(2, kGet, VT_BOOL, &result, {});
    return result;
}
void RdoLogoff(const Rdo& s) { Call(s, 18, kMethod); }
Rdo RdoGetStores(const Rdo& s) { return ObjectOf(s, 6, kGet); }
Rdo RdoGetCurrentUser(const Rdo& s) { return ObjectOf(s, 13, kGet); }
Rdo RdoGetProfiles(const Rdo& s) { return ObjectOf(s, 0x60020018, kGet); }
Rdo RdoOpenArchiveStore(const Rdo& s, const VARIANT& address, const VARIANT& kind, const VARIANT& flags) {
    return ObjectOf(s, 0x6002003B, kMethod, {address, kind, flags});
}
Rdo RdoOpenUserPublicStore(const Rdo& s, const VARIANT& addressEntry, int32_t kind, int32_t flags) {
    return ObjectOf(s, 0x6002002F, kMethod, {addressEntry, I4(kind), I4(flags)});
}
void RdoSetParentWindow(const Rdo& s, const VARIANT& window) { Call(s, 0x6002002B, kPut, {window}); }
void RdoSetSessionFlag30(const Rdo& s, BOOL value) { Call(s, 0x60020030, kPut, {Bool(value)}); }
void RdoSetSessionFlag2D(const Rdo& s, BOOL value) { Call(s, 0x6002002D, kPut, {Bool(value)}); }
void RdoSetSessionFlag29(const Rdo& s, BOOL value) { Call(s, 0x60020029, kPut, {Bool(value)}); }
void RdoSetSessionFlag44(const Rdo& s, BOOL value) { Call(s, 0x60020044, kPut, {Bool(value)}); }

Rdo RdoGetDefaultStore(const Rdo& stores) { return ObjectOf(stores, 4, kGet); }
int32_t RdoGetStoreCount(const Rdo& stores) { return IntOf(stores, 2, kGet); }
Rdo RdoGetStoreItem(const Rdo& stores, const VARIANT& index, const VARIANT& flags) {
    return ObjectOf(stores, 3, kMethod, {index, flags});
}
Rdo RdoGetStoreByName(const Rdo& stores, const VARIANT& name) { return ObjectOf(stores, 0, kGet, {name}); }
Rdo RdoOpenMailboxStore(const Rdo& stores, const VARIANT& name, int32_t kind, int32_t flags) {
    return ObjectOf(stores, 0x6002000F, kMethod, {name, I4(kind), I4(flags)});
}
Rdo RdoOpenMailboxArchive(const Rdo& stores, const VARIANT& name, const VARIANT& kind, const VARIANT& flags) {
    return ObjectOf(stores, 0x60020011, kMethod, {name, kind, flags});
}
Rdo RdoGetPublicFolderStore(const Rdo& stores) { return ObjectOf(stores, 7, kMethod); }
CString RdoGetStoreName(const Rdo& store) { return TextOf(store, 10, kGet); }
int32_t RdoGetStoreKind(const Rdo& store) { return IntOf(store, 101, kGet); }
Rdo RdoGetRootFolder(const Rdo& store) { return ObjectOf(store, 103, kGet); }
Rdo RdoGetIpmRootFolder(const Rdo& store) { return ObjectOf(store, 104, kGet); }
Rdo RdoGetInboxFolder(const Rdo& store, int32_t folderKind) { return ObjectOf(store, 105, kMethod, {I4(folderKind)}); }
Rdo RdoOpenFolderByEntryId(const Rdo& store, const CString& entryId, const VARIANT& flags) {
    return ObjectOf(store, 8, kMethod, {Text(entryId), flags});
}

CString RdoGetSubjectOrName(const Rdo& object) { return TextOf(object, 0, kGet); }
Rdo RdoGetParentFolder(const Rdo& folder) { return ObjectOf(folder, 11, kGet); }
Rdo RdoGetFolderStore(const Rdo& folder) { return ObjectOf(folder, 14, kGet); }
Rdo RdoGetItems(const Rdo& folder) { return ObjectOf(folder, 17, kGet); }
Rdo RdoGetFolders(const Rdo& folder) { return ObjectOf(folder, 18, kGet); }
void RdoSave(const Rdo& object) { Call(object, 6, kMethod); }
int32_t RdoGetFolderCount(const Rdo& folders) { return IntOf(folders, 1, kGet); }
Rdo RdoAddFolder(const Rdo& folders, const CString& name, const VARIANT& containerClass) {
    return ObjectOf(folders, 4, kMethod, {Text(name), containerClass});
}
Rdo RdoGetFirstFolder(const Rdo& folders) { return ObjectOf(folders, 5, kMethod); }
Rdo RdoGetNextFolder(const Rdo& folders) { return ObjectOf(folders, 7, kMethod); }
Rdo RdoGetFolderAt(const Rdo& folders, const VARIANT& index) { return ObjectOf(folders, 9, kMethod, {index}); }
Rdo RdoGetFoldersTable(const Rdo& folders) { return ObjectOf(folders, 13, kGet); }
int32_t RdoGetItemCount(const Rdo& items) { return IntOf(items, 1, kGet); }
Rdo RdoAddItem(const Rdo& items, const VARIANT& messageClass) { return ObjectOf(items, 4, kMethod, {messageClass}); }
Rdo RdoGetContentsTable(const Rdo& items) { return ObjectOf(items, 13, kGet); }
void RdoSetColumns(const Rdo& table, const VARIANT& tags) { Call(table, 3, kPut, {tags}); }
int32_t RdoGetRowCount(const Rdo& table) { return IntOf(table, 2, kGet); }
void RdoGoToFirstRow(const Rdo& table) { Call(table, 4, kMethod); }
VARIANT RdoGetRows(const Rdo& table, int32_t count) { return VariantOf(table, 8, kMethod, {I4(count)}); }
void RdoSeekRow(const Rdo& table, int32_t position) { Call(table, 6, kMethod, {I4(position)}); }
Rdo RdoExecuteSql(const Rdo& table, const CString& query) { return ObjectOf(table, 0x6002000E, kMethod, {Text(query)}); }

void RdoImportFile(const Rdo& item, const CString& path, const VARIANT& format) {
    Call(item, 71, kMethod, {Text(path), format});
}
void RdoSaveAs(const Rdo& item, const CString& path, const VARIANT& format) {
    Call(item, 72, kMethod, {Text(path), format});
}
void RdoDeleteItem(const Rdo& item, const VARIANT& flags) { Call(item, 55, kMethod, {flags}); }
void RdoSetNoteFlag(const Rdo& item, BOOL value) { Call(item, 56, kPut, {Bool(value)}); }
CString RdoGetHtmlBody(const Rdo& item) { return TextOf(item, 26, kGet); }
CString RdoGetMessageClass(const Rdo& item) { return TextOf(item, 30, kGet); }
CString RdoGetFromText(const Rdo& item) { return TextOf(item, 52, kGet); }
CString RdoGetFromAltText(const Rdo& item) { return TextOf(item, 50, kGet); }
CString RdoGetToText(const Rdo& item) { return TextOf(item, 64, kGet); }
int32_t RdoGetImportance(const Rdo& item) { return IntOf(item, 27, kGet); }
DATE RdoGetItemDate(const Rdo& item) {
    DATE result = 0;
    item.InvokeHelper(41, kGet, VT_DATE, &result, {});
    return result;
}
Rdo RdoGetAttachments(const Rdo& item) { return ObjectOf(item, 73, kGet); }
Rdo RdoGetRecipients(const Rdo& item) { return ObjectOf(item, 77, kGet); }
int32_t RdoGetNamedPropTag(const Rdo& item, const CString& propertySet, const VARIANT& name) {
    return IntOf(item, 2, kMethod, {Text(propertySet), name});
}
void RdoSetField(const Rdo& item, const VARIANT& tag, const VARIANT& value) { Call(item, 3, kPut, {tag, value}); }
VARIANT RdoGetField(const Rdo& item, const VARIANT& name) { return VariantOf(item, 3, kGet, {name}); }
int32_t RdoGetCollectionCount(const Rdo& collection) { return IntOf(collection, 80, kGet); }
Rdo RdoGetCollectionItem(const Rdo& collection, const VARIANT& index) { return ObjectOf(collection, 0, kGet, {index}); }
CString RdoGetAttachmentFileName(const Rdo& attachment) { return TextOf(attachment, 104, kGet); }
CString RdoGetAddress(const Rdo& entry) { return TextOf(entry, 7, kGet); }
CString RdoGetSmtpAddress(const Rdo& recipient) { return TextOf(recipient, 0x6002001B, kGet); }
int32_t RdoGetRecipientType(const Rdo& recipient) { return IntOf(recipient, 3093, kGet); }

int32_t RdoGetProfileCount(const Rdo& profiles) { return IntOf(profiles, 0x60020000, kGet); }
CString RdoGetProfileNameAt(const Rdo& profiles, int32_t index) {
    return TextOf(profiles, 0x60020002, kMethod, {I4(index)});
}
CString RdoGetDefaultProfileName(const Rdo& profiles) { return TextOf(profiles, 0x60020004, kGet); }
