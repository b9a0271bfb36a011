// One function per operation the program performs on the MAPI automation library. Each is a
// single Invoke with a fixed dispatch identifier, kind and argument types. A call through an empty
// handle does nothing and yields an empty result. Failures are raised as COleDispatchException
// (the library's description) or COleException (a status code); callers catch them.
#pragma once
#include "OleDispatchDriver.h"
#include "Variant.h"

using Rdo = COleDispatchDriver;

// Session.
CString RdoGetVersion(const Rdo& session);
Rdo RdoOpenPstStore(const Rdo& session, const CString& path, const VARIANT& format, const VARIANT& displayName,
                    const VARIANT& password, const VARIANT& reserved);
void RdoLogonProfile(const Rdo& session, const VARIANT& profile, const VARIANT& password, const VARIANT& showDialog,
                     const VARIANT& newSession, const VARIANT& parentWindow, const VARIANT& noMailbox);
void RdoLogonExchangeMailbox(const Rdo& session, const CString& mailbox, const CString& server);
void RdoLogonHostedMailbox(const Rdo& session, const CString& user, const CString& userAgain, const CString& password);
CString RdoDiscoverConnection(const Rdo& session, const CString& user, const VARIANT& userAgain,
                              const VARIANT& password);
void RdoLogonWithConnection(const Rdo& session, const CString& user, const CString& connection);
BOOL RdoGetLoggedOn(const Rdo& session);
void RdoLogoff(const Rdo& session);
Rdo RdoGetStores(const Rdo& session);
Rdo RdoGetCurrentUser(const Rdo& session);
Rdo RdoGetProfiles(const Rdo& session);
Rdo RdoOpenArchiveStore(const Rdo& session, const VARIANT& address, const VARIANT& kind, const VARIANT& flags);
Rdo RdoOpenUserPublicStore(const Rdo& session, const VARIANT& addressEntry, int32_t kind, int32_t flags);
void RdoSetParentWindow(const Rdo& session, const VARIANT& window);
void RdoSetSessionFlag30(const Rdo& session, BOOL value);
void RdoSetSessionFlag2D(const Rdo& session, BOOL value);
void RdoSetSessionFlag29(const Rdo& session, BOOL value);
void RdoSetSessionFlag44(const Rdo& session, BOOL value);

// Stores collection and store.
Rdo RdoGetDefaultStore(const Rdo& stores);
int32_t RdoGetStoreCount(const Rdo& stores);
Rdo RdoGetStoreItem(const Rdo& stores, const VARIANT& index, const VARIANT& flags);
Rdo RdoGetStoreByName(const Rdo& stores, const VARIANT& name);
Rdo RdoOpenMailboxStore(const Rdo& stores, const VARIANT& name, int32_t kind, int32_t flags);
Rdo RdoOpenMailboxArchive(const Rdo& stores, const VARIANT& name, const VARIANT& kind, const VARIANT& flags);
Rdo RdoGetPublicFolderStore(const Rdo& stores);
CString RdoGetStoreName(const Rdo& store);
int32_t RdoGetStoreKind(const Rdo& store);
Rdo RdoGetRootFolder(const Rdo& store);
Rdo RdoGetIpmRootFolder(const Rdo& store);
Rdo RdoGetInboxFolder(const Rdo& store, int32_t folderKind);
Rdo RdoOpenFolderByEntryId(const Rdo& store, const CString& entryId, const VARIANT& flags);

// Folders, sub-folder collections, items collections and their tables.
CString RdoGetSubjectOrName(const Rdo& folderOrItem);
Rdo RdoGetParentFolder(const Rdo& folder);
Rdo RdoGetFolderStore(const Rdo& folder);
Rdo RdoGetItems(const Rdo& folder);
Rdo RdoGetFolders(const Rdo& folder);
void RdoSave(const Rdo& folderOrItem);
int32_t RdoGetFolderCount(const Rdo& folders);
Rdo RdoAddFolder(const Rdo& folders, const CString& name, const VARIANT& containerClass);
Rdo RdoGetFirstFolder(const Rdo& folders);
Rdo RdoGetNextFolder(const Rdo& folders);
Rdo RdoGetFolderAt(const Rdo& folders, const VARIANT& index);
Rdo RdoGetFoldersTable(const Rdo& folders);
int32_t RdoGetItemCount(const Rdo& items);
Rdo RdoAddItem(const Rdo& items, const VARIANT& messageClass);
Rdo RdoGetContentsTable(const Rdo& items);
void RdoSetColumns(const Rdo& table, const VARIANT& tags);
int32_t RdoGetRowCount(const Rdo& table);
void RdoGoToFirstRow(const Rdo& table);
VARIANT RdoGetRows(const Rdo& table, int32_t count);
void RdoSeekRow(const Rdo& table, int32_t position);
Rdo RdoExecuteSql(const Rdo& table, const CString& query);

// Items and their parts.
void RdoImportFile(const Rdo& item, const CString& path, const VARIANT& format);
void RdoSaveAs(const Rdo& item, const CString& path, const VARIANT& format);
void RdoDeleteItem(const Rdo& item, const VARIANT& flags);
void RdoSetNoteFlag(const Rdo& item, BOOL value);
CString RdoGetHtmlBody(const Rdo& item);
CString RdoGetMessageClass(const Rdo& item);
CString RdoGetFromText(const Rdo& item);
CString RdoGetFromAltText(const Rdo& item);
CString RdoGetToText(const Rdo& item);
int32_t RdoGetImportance(const Rdo& item);
DATE RdoGetItemDate(const Rdo& item);
Rdo RdoGetAttachments(const Rdo& item);
Rdo RdoGetRecipients(const Rdo& item);
int32_t RdoGetNamedPropTag(const Rdo& item, const CString& propertySet, const VARIANT& name);
void RdoSetField(const Rdo& item, const VARIANT& tag, const VARIANT& value);
VARIANT RdoGetField(const Rdo& item, const VARIANT& name);
int32_t RdoGetCollectionCount(const Rdo& collection);
Rdo RdoGetCollectionItem(const Rdo& collection, const VARIANT& index);
CString RdoGetAttachmentFileName(const Rdo& attachment);
CString RdoGetAddress(const Rdo& recipientOrEntry);
CString RdoGetSmtpAddress(const Rdo& recipient);
int32_t RdoGetRecipientType(const Rdo& recipient);

// Profiles.
int32_t RdoGetProfileCount(const Rdo& profiles);
CString RdoGetProfileNameAt(const Rdo& profiles, int32_t index);
CString RdoGetDefaultProfileName(const Rdo& profiles);
