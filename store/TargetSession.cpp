/*
 * Turns a logon into one export root folder and then opens target folders below that root for the
 * items to be written. Each logon runs BeginLogon, its own library calls and EndLogon, which binds
 * the store for m_nTargetKind and resolves m_ExportRoot, so the kind must be set before the logon.
 * The Rdo calls run inside TryRdoCall: a failed step leaves its object or text empty, and later
 * steps test that. PrepareTargetFolder then sets the target folder under the exclusive
 * m_folderLock, while imports and duplicate tests hold the same lock shared.
 */
#include "TargetSession.h"

#include <mutex>

#include "ComErrorTexts.h"
#include "RdoCalls.h"
#include "RdoGuard.h"

namespace {
constexpr int32_t kDefaultFolderNumber = 6;
// PrepareTargetFolder fills both tokens: with the path text A and the failure "denied" the result
// reads: Error found to access "A" Folder. Error: denied.
constexpr char16_t kFolderErrorTemplate[] = u"Error found to access \"<<>>\" Folder. Error: <<Error>>";
constexpr char16_t kFolderGoneText[] = u"Folder was rename or deleted";
// The mask has a fixed eight characters, so its length tells nothing about the password's length.
constexpr char16_t kPasswordMask[] = u"********";

// A failure text never shows the password the logon was given.
void MaskPassword(CString& errorText, const CString& password) {
    if (!password.IsEmpty()) errorText.Replace(password, CString(kPasswordMask));
}
}  // namespace

CTargetSession::CTargetSession() = default;

// Without this call the members would go in reverse order of declaration, which reaches m_Session
// before m_TargetContext, while Release gives up the target folder first and the session last.
CTargetSession::~CTargetSession() { Release(); }

// Kinds 1 and 4 satisfy neither this test nor IsArchiveKind and so take the mailbox branch
// wherever both are asked.
bool CTargetSession::IsPublicFolderKind() const {
    return m_nTargetKind == TARGET_KIND_PUBLIC_FOLDERS || m_nTargetKind == TARGET_KIND_OFFICE365_PUBLIC_FOLDERS;
}

bool CTargetSession::IsArchiveKind() const {
    return m_nTargetKind == TARGET_KIND_ARCHIVE || m_nTargetKind == TARGET_KIND_OFFICE365_ARCHIVE;
}

// Waits for running imports through the exclusive lock, then lets go from the innermost object
// outwards: target folder, export root, stores, session. The lock is not recursive, so no caller
// may hold m_folderLock here.
void CTargetSession::Release() {
    std::unique_lock<std::shared_mutex> guard(m_folderLock);
    SafeReleaseDispatch(m_TargetContext.m_TargetFolder);
    SafeReleaseDispatch(m_TargetContext.m_Items);
    CDuplicateChecker& checker = m_TargetContext.m_DuplicateChecker;
    CDuplicateChecker::DeleteDuplicateTables(checker.GetCacheSet());
    CDuplicateChecker::DeleteDuplicateTables(checker.GetPendingSet());
    checker.ResetCachedKeyCount();
    // This pointer refers to one of the store members released below, so it is cleared before
    // them.
    m_TargetContext.m_pEntryIdStore = nullptr;
    // ReadDefaultStoreName returns early while a name is set; emptying it makes the next logon
    // read its own.
    m_strStoreName.Empty();
    SafeReleaseDispatch(m_ExportRoot);
    SafeReleaseDispatch(m_MailboxStore);
    SafeReleaseDispatch(m_PublicStore);
    SafeReleaseDispatch(m_ArchiveStore);
    SafeReleaseDispatch(m_Stores);
    // No log-off: releasing the session object ends its logon.
    SafeReleaseDispatch(m_Session);
}

// Release has to come first, because BindTargetStore and ResolveExportRootFolder do nothing useful
// while an earlier export root is still set.
BOOL CTargetSession::BeginLogon(CString& errorText, int window) {
    Release();
    if (!CreateLibrarySession(m_Session, errorText)) return FALSE;
    TryRdoCall([&] { RdoSetParentWindow(m_Session, MakeVariantI4(window)); });
    return TRUE;
}

// Success is read from m_ExportRoot alone. BeginLogon emptied it, so a root found here belongs to
// this logon.
BOOL CTargetSession::EndLogon(bool loggedOn, CString& errorText, int window) {
    if (loggedOn) {
        SetLogonOptions(window);
        // The root is resolved only after a successful bind. SetLogonOptions may already have
        // filled m_MailboxStore, and an archive export whose archive did not bind would otherwise
        // fall through to the mailbox's root.
        if (BindTargetStore(errorText)) ResolveExportRootFolder(errorText);
    }
    return m_ExportRoot.IsEmpty() ? FALSE : TRUE;
}

BOOL CTargetSession::LogonExchangeMailbox(const CString& serverName, const CString& mailboxName, CString& errorText,
                                          int window) {
    if (serverName.IsEmpty() || mailboxName.IsEmpty()) return FALSE;
    if (!BeginLogon(errorText, window)) return FALSE;
    bool loggedOn = TryRdoCall([&] { RdoLogonExchangeMailbox(m_Session, mailboxName, serverName); }, &errorText);
    return EndLogon(loggedOn, errorText, window);
}

BOOL CTargetSession::LogonHostedMailbox(const CString& exchangeName, const CString& address, const CString& password,
                                        CString& errorText, int window) {
    // The Exchange name is only required: discovery finds the server from the address.
    if (exchangeName.IsEmpty() || address.IsEmpty() || password.IsEmpty()) return FALSE;
    if (!BeginLogon(errorText, window)) return FALSE;
    // Flag 44 goes off and on again around flag 30 and is meant to end as TRUE. Each call has its
    // own TryRdoCall, so one failure does not keep the next from running.
    TryRdoCall([&] { RdoSetSessionFlag44(m_Session, FALSE); });
    TryRdoCall([&] { RdoSetSessionFlag30(m_Session, TRUE); });
    TryRdoCall([&] { RdoSetSessionFlag44(m_Session, TRUE); });
    return LogonWithPassword(address, password, errorText, window);
}

BOOL CTargetSession::LogonOffice365Mailbox(const CString& userName, const CString& password, CString& errorText,
                                           int window) {
    if (userName.IsEmpty() || password.IsEmpty()) return FALSE;
    if (!BeginLogon(errorText, window)) return FALSE;
    TryRdoCall([&] { RdoSetSessionFlag44(m_Session, FALSE); });
    TryRdoCall([&] { RdoSetSessionFlag44(m_Session, TRUE); });
    return LogonWithPassword(userName, password, errorText, window);
}

// Discovery and the logon with its connection are preparatory; their failures only leave a text.
// The hosted logon runs in either case, and its outcome alone is handed to EndLogon.
BOOL CTargetSession::LogonWithPassword(const CString& user, const CString& password, CString& errorText, int window) {
    CString connection;
    TryRdoCall(
        [&] {
            connection = RdoDiscoverConnection(m_Session, user, MakeVariantText(user), MakeVariantText(password));
        },
        &errorText);
    if (!connection.IsEmpty())
        TryRdoCall([&] { RdoLogonWithConnection(m_Session, user, connection); }, &errorText);
    bool loggedOn = TryRdoCall([&] { RdoLogonHostedMailbox(m_Session, user, user, password); }, &errorText);
    // Set before EndLogon because BindArchiveStore falls back to this address when the current
    // user's cannot be read.
    m_strLogonAddress = user;
    BOOL result = EndLogon(loggedOn, errorText, window);
    if (!result) m_strLogonAddress.Empty();
    // Masking comes last, since the discovery, both logon calls and EndLogon can each write the
    // text.
    MaskPassword(errorText, password);
    return result;
}

BOOL CTargetSession::LogonProfile(const CString& profileName, CString& errorText, int window) {
    if (!BeginLogon(errorText, window)) return FALSE;
    TryRdoCall([&] { RdoSetSessionFlag30(m_Session, TRUE); });
    bool loggedOn = TryRdoCall(
        [&] {
            RdoLogonProfile(m_Session, MakeVariantText(profileName), MakeVariantText(u""), MakeVariantI4(1),
                            MakeVariantI4(1), MakeVariantI4(window), MakeVariantI4(1));
        },
        &errorText);
    return EndLogon(loggedOn, errorText, window);
}

void CTargetSession::SetLogonOptions(int window) {
    if (m_Session.IsEmpty()) return;
    TryRdoCall([&] { RdoSetSessionFlag2D(m_Session, FALSE); });
    TryRdoCall([&] { RdoSetSessionFlag29(m_Session, FALSE); });
    TryRdoCall([&] { RdoSetParentWindow(m_Session, MakeVariantI4(window)); });
    if (m_strStoreName.IsEmpty()) ReadDefaultStoreName();
}

// Also leaves the default store in m_MailboxStore, whatever the target kind. Failures pass without
// a text, as no error text is handed on.
void CTargetSession::ReadDefaultStoreName() {
    if (m_Session.IsEmpty() || !m_strStoreName.IsEmpty()) return;
    if (!EnsureStores(nullptr)) return;
    if (m_MailboxStore.IsEmpty()) TryRdoCall([&] { m_MailboxStore = RdoGetDefaultStore(m_Stores); });
    m_strStoreName.Empty();
    if (!m_MailboxStore.IsEmpty()) TryRdoCall([&] { m_strStoreName = RdoGetStoreName(m_MailboxStore); });
}

// The collection is fetched once and kept until Release; a null errorText makes a failure silent.
bool CTargetSession::EnsureStores(CString* errorText) {
    if (m_Stores.IsEmpty()) TryRdoCall([&] { m_Stores = RdoGetStores(m_Session); }, errorText);
    return !m_Stores.IsEmpty();
}

BOOL CTargetSession::BindTargetStore(CString& errorText) {
    if (m_Session.IsEmpty() || !m_ExportRoot.IsEmpty()) return FALSE;
    if (IsPublicFolderKind()) return BindPublicFolderStore(errorText);
    if (IsArchiveKind()) return BindArchiveStore(errorText);
    return BindMailboxStore(errorText);
}

// ReadDefaultStoreName has often bound the store already, and then only the name is read again. A
// failed read of the name fails the bind.
BOOL CTargetSession::BindMailboxStore(CString& errorText) {
    if (m_Session.IsEmpty() || !m_ExportRoot.IsEmpty()) return FALSE;
    if (!EnsureStores(&errorText)) return FALSE;
    if (m_MailboxStore.IsEmpty()) TryRdoCall([&] { m_MailboxStore = RdoGetDefaultStore(m_Stores); }, &errorText);
    if (m_MailboxStore.IsEmpty()) return FALSE;
    return TryRdoCall([&] { m_strStoreName = RdoGetStoreName(m_MailboxStore); }, &errorText) ? TRUE : FALSE;
}

COleDispatchDriver CTargetSession::MailboxRootOf(const COleDispatchDriver& store, CString& errorText,
                                                 bool emptyBeforeFallback) {
    COleDispatchDriver root;
    TryRdoCall([&] { root = RdoGetIpmRootFolder(store); }, &errorText);
    if (!root.IsEmpty()) return root;
    if (emptyBeforeFallback) errorText.Empty();
    TryRdoCall([&] { root = RdoGetRootFolder(store); }, &errorText);
    if (root.IsEmpty()) return root;
    COleDispatchDriver defaultFolder;
    TryRdoCall([&] { defaultFolder = RdoGetInboxFolder(store, kDefaultFolderNumber); }, &errorText);
    // The plain root is given up before the parent is asked for, so if the parent cannot be read
    // the result is empty, not the store's root.
    if (!defaultFolder.IsEmpty()) {
        SafeReleaseDispatch(root);
        TryRdoCall([&] { root = RdoGetParentFolder(defaultFolder); }, &errorText);
    }
    return root;
}

// Does nothing once a root is set, which lets PrepareTargetFolder call it for every folder.
void CTargetSession::ResolveExportRootFolder(CString& errorText) {
    if (m_Session.IsEmpty() || !m_ExportRoot.IsEmpty()) return;
    if (m_strStoreName.IsEmpty()) ReadDefaultStoreName();
    COleDispatchDriver root;
    if (IsPublicFolderKind() && !m_PublicStore.IsEmpty()) {
        TryRdoCall([&] { root = RdoGetIpmRootFolder(m_PublicStore); }, &errorText);
        if (root.IsEmpty()) TryRdoCall([&] { root = RdoGetRootFolder(m_PublicStore); }, &errorText);
    } else if (IsArchiveKind() && !m_ArchiveStore.IsEmpty()) {
        CString archiveName;
        TryRdoCall([&] { archiveName = RdoGetStoreName(m_ArchiveStore); });
        root = MailboxRootOf(m_ArchiveStore, errorText, false);
        if (!root.IsEmpty()) {
            // A root that lies in another store would send the export elsewhere.
            CString holderName;
            // An unreadable holder name stays empty and so differs from a known archive name,
            // which drops the root.
            TryRdoCall([&] { holderName = RdoGetStoreName(RdoGetFolderStore(root)); });
            if (holderName != archiveName) SafeReleaseDispatch(root);
        }
    } else if (!m_MailboxStore.IsEmpty()) {
        root = MailboxRootOf(m_MailboxStore, errorText, true);
    }
    m_ExportRoot = root;
}

// Tests the stores in the same order as ResolveExportRootFolder, so the store used for entry IDs
// matches the root. The context gets a pointer to a member of this session, not a store of its
// own.
void CTargetSession::SelectTargetStore() {
    COleDispatchDriver* store = nullptr;
    if (IsPublicFolderKind() && !m_PublicStore.IsEmpty()) store = &m_PublicStore;
    else if (IsArchiveKind() && !m_ArchiveStore.IsEmpty()) store = &m_ArchiveStore;
    else if (!m_MailboxStore.IsEmpty()) store = &m_MailboxStore;
    m_TargetContext.m_pEntryIdStore = store;
}

BOOL CTargetSession::PrepareTargetFolder(const CString& folderPath, const CString& classPath, CString& errorText) {
    if (folderPath.IsEmpty()) return FALSE;
    std::unique_lock<std::shared_mutex> guard(m_folderLock);
    ResolveExportRootFolder(errorText);
    if (m_ExportRoot.IsEmpty()) return FALSE;
    // A path made of the store name and one separator means the root itself, so no path is opened
    // or created below it.
    if (folderPath == m_strStoreName + FOLDER_PATH_SEPARATOR) {
        m_TargetContext.SetRootFolder(m_ExportRoot);
    } else {
        SelectTargetStore();
        m_TargetContext.OpenTargetFolderPath(folderPath, classPath, m_ExportRoot, m_TargetContext.m_pEntryIdStore);
        // Replaces any text the root resolution left, even with an empty one.
        errorText = m_TargetContext.m_strError;
        errorText.Trim();
        if (!errorText.IsEmpty()) {
            CString text(kFolderErrorTemplate);
            text.Replace(CString(u"<<>>"), FolderPathText(folderPath));
            text.Replace(CString(u"<<Error>>"), errorText);
            errorText = text;
        }
    }
    // The target folder decides the result, so TRUE can come with a text.
    if (!m_TargetContext.m_TargetFolder.IsEmpty()) return TRUE;
    if (errorText.IsEmpty()) errorText = kFolderGoneText;
    return FALSE;
}

bool CTargetSession::IsDuplicateItem(const CString& firstKey, const CString& secondKey, const CString& tableName) {
    // Only the export user-interface thread asks, so the checker sees one caller at a time.
    std::shared_lock<std::shared_mutex> guard(m_folderLock);
    return m_TargetContext.IsDuplicateItem(firstKey, secondKey, tableName);
}

// The shared lock lets imports overlap each other but holds back PrepareTargetFolder until the
// running ones have returned.
BOOL CTargetSession::ImportMsgFile(const CString& msgPath, const CString& stamp, CString& errorText) {
    std::shared_lock<std::shared_mutex> guard(m_folderLock);
    return m_TargetContext.ImportMsgFile(msgPath, stamp, errorText);
}
