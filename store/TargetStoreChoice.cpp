// The target session's choice among the stores of a logon: the public-folder store and the
// archive store the target kind asks for, and the mailbox and public folder the pickers choose.
#include "ComErrorTexts.h"
#include "RdoCalls.h"
#include "RdoGuard.h"
#include "TargetSession.h"

namespace {
// ClassifyStores looks for this kind, while GetMailboxStoreNames leaves it out.
constexpr int32_t kPublicFolderStoreKind = 5;
constexpr int32_t kStoreItemFlags = 272;
constexpr int32_t kMailboxOpenKind = 12;
constexpr int32_t kMailboxOpenFlags = 177;
constexpr int32_t kArchiveKinds[] = {12, 9};  // tried in this order
constexpr int32_t kUserPublicStoreKind = 14;
constexpr char16_t kNotFoundTemplate[] = u"Can not find the Mailbox for \"<<>>\"";

// Archive stores are known by their display name: "ARCHIVE" with "MAILBOX" or "FOLDER" after the
// name's first character, or " ARCHIVE " as a word of its own.
bool IsArchiveStoreName(CString name) {
    // "Archive Folders" passes, with FOLDER at position 8. "Online Archive - Ann" passes by the
    // last test. "Mailbox Archive" fails: MAILBOX stands at position 0 and no blank follows
    // ARCHIVE.
    name.MakeUpper();
    bool archive = name.Find(CString(u"ARCHIVE")) >= 0;
    if (archive && name.Find(CString(u"MAILBOX")) > 0) return true;
    if (archive && name.Find(CString(u"FOLDER")) > 0) return true;
    return name.Find(CString(u" ARCHIVE ")) >= 0;
}

// Mailbox names compare without regard to case and to blanks at either end.
bool SameMailboxName(CString a, CString b) {
    // Both names are taken by value, so the callers' texts keep their case and blanks. " Sales "
    // and "sales" are equal, while an empty name matches only another blank one.
    a.MakeLower();
    a.Trim();
    b.MakeLower();
    b.Trim();
    return a == b;
}

CString NotFoundText(const CString& mailboxName) {
    CString text(kNotFoundTemplate);
    text.Replace(CString(u"<<>>"), mailboxName);
    return text;
}

// The kind and display name of the store at a 1-based index of the stores collection; 0 and ""
// where they cannot be read.
void ReadStoreAt(const COleDispatchDriver& stores, int32_t index, int32_t& kind, CString& name, CString& errorText) {
    kind = 0;
    name.Empty();
    COleDispatchDriver store;
    TryRdoCall([&] { store = RdoGetStoreItem(stores, MakeVariantI4(index), MakeVariantI4(kStoreItemFlags)); },
               &errorText);
    if (store.IsEmpty()) return;
    TryRdoCall([&] { kind = RdoGetStoreKind(store); }, &errorText);
    TryRdoCall([&] { name = RdoGetStoreName(store); }, &errorText);
    SafeReleaseDispatch(store);
}

// A count that cannot be read stays 0, and the callers' loops from 1 then make no pass.
int32_t StoreCountOf(const COleDispatchDriver& stores, CString& errorText) {
    int32_t count = 0;
    TryRdoCall([&] { count = RdoGetStoreCount(stores); }, &errorText);
    return count;
}

// The store's display name; "" when it has none or it cannot be read.
CString StoreNameOf(const COleDispatchDriver& store, CString& errorText) {
    CString name;
    if (!store.IsEmpty()) TryRdoCall([&] { name = RdoGetStoreName(store); }, &errorText);
    return name;
}
}  // namespace

// Takes the first store that fits the target kind and accepts it only if its display name can be
// read. For the mailbox kinds nothing is chosen and the result is FALSE.
BOOL CTargetSession::ClassifyStores(CString& errorText) {
    if (m_Session.IsEmpty() || !m_ExportRoot.IsEmpty()) return FALSE;
    if (!EnsureStores(&errorText)) return FALSE;
    int32_t count = StoreCountOf(m_Stores, errorText);
    for (int32_t index = 1; index <= count; ++index) {
        int32_t kind;
        CString name;
        ReadStoreAt(m_Stores, index, kind, name, errorText);
        COleDispatchDriver* chosen = nullptr;
        if (IsPublicFolderKind() && kind == kPublicFolderStoreKind) chosen = &m_PublicStore;
        if (IsArchiveKind() && IsArchiveStoreName(name)) chosen = &m_ArchiveStore;
        if (!chosen) continue;
        TryRdoCall(
            [&] { *chosen = RdoGetStoreItem(m_Stores, MakeVariantI4(index), MakeVariantI4(kStoreItemFlags)); },
            &errorText);
        // The walk ends at the first match even when fetching it failed; later matches are not
        // tried.
        break;
    }
    CString name;
    if (IsPublicFolderKind()) name = StoreNameOf(m_PublicStore, errorText);
    else if (IsArchiveKind()) name = StoreNameOf(m_ArchiveStore, errorText);
    if (!name.IsEmpty()) return TRUE;
    // The bind functions test these members rather than the result, so a store without a name must
    // not stay behind.
    SafeReleaseDispatch(m_PublicStore);
    SafeReleaseDispatch(m_ArchiveStore);
    return FALSE;
}

// Tries three sources in turn: the scan by kind, the store opened for the current user, and the
// collection's own public-folder store. Each runs only while m_PublicStore is still empty.
BOOL CTargetSession::BindPublicFolderStore(CString& errorText) {
    if (m_Session.IsEmpty() || !m_ExportRoot.IsEmpty()) return FALSE;
    ClassifyStores(errorText);
    if (!m_PublicStore.IsEmpty()) return TRUE;
    COleDispatchDriver user;
    TryRdoCall([&] { user = RdoGetCurrentUser(m_Session); }, &errorText);
    if (!user.IsEmpty()) {
        // The call gets the raw dispatch pointer of the user object, so that object is released
        // only afterwards.
        TryRdoCall(
            [&] {
                m_PublicStore = RdoOpenUserPublicStore(m_Session, MakeVariantDispatch(user.m_lpDispatch),
                                                       kUserPublicStoreKind, kMailboxOpenFlags);
            },
            &errorText);
        SafeReleaseDispatch(user);
    }
    if (m_PublicStore.IsEmpty() && EnsureStores(&errorText))
        TryRdoCall([&] { m_PublicStore = RdoGetPublicFolderStore(m_Stores); }, &errorText);
    if (m_PublicStore.IsEmpty()) return FALSE;
    // ClassifyStores checks the name itself; stores from the other two sources are checked here.
    return StoreNameOf(m_PublicStore, errorText).IsEmpty() ? FALSE : TRUE;
}

// Opens the archive by address, first with kind 12 and then with 9, and falls back to the scan by
// display name. Without an address from the current user or the logon it returns FALSE before
// either is tried.
BOOL CTargetSession::BindArchiveStore(CString& errorText) {
    if (m_Session.IsEmpty() || !m_ExportRoot.IsEmpty()) return FALSE;
    if (!EnsureStores(&errorText)) return FALSE;
    CString address;
    COleDispatchDriver user;
    TryRdoCall([&] { user = RdoGetCurrentUser(m_Session); }, &errorText);
    if (!user.IsEmpty()) {
        TryRdoCall([&] { address = RdoGetAddress(user); }, &errorText);
        SafeReleaseDispatch(user);
    }
    if (address.IsEmpty()) address = m_strLogonAddress;
    if (address.IsEmpty()) return FALSE;
    for (int32_t archiveKind : kArchiveKinds) {
        if (!m_ArchiveStore.IsEmpty()) break;
        bool opened = TryRdoCall(
            [&] {
                m_ArchiveStore = RdoOpenArchiveStore(m_Session, MakeVariantText(address), MakeVariantI4(archiveKind),
                                                     MakeVariantI4(kMailboxOpenFlags));
            },
            &errorText);
        // A store without a display name is no archive to write into.
        if (!opened || StoreNameOf(m_ArchiveStore, errorText).IsEmpty()) SafeReleaseDispatch(m_ArchiveStore);
    }
    if (m_ArchiveStore.IsEmpty()) ClassifyStores(errorText);
    if (m_ArchiveStore.IsEmpty()) {
        CString message = u"Unable to access Archive Mailbox. \n\rPlease Contact " + GetSupportEmailAddress() +
                          u" for accessing Archive Mailbox";
        // The library's own reason stays in front: "denied" is followed by a line break and then
        // the archive message.
        errorText = errorText.IsEmpty() ? message : errorText + u"\n\r" + message;
        return FALSE;
    }
    return StoreNameOf(m_ArchiveStore, errorText).IsEmpty() ? FALSE : TRUE;
}

// Unlike the bind functions it does not require an empty export root, so it also works after a
// finished logon. Archive stores are listed too, and so is a named store whose kind could not be
// read.
BOOL CTargetSession::GetMailboxStoreNames(CString& errorText, CStringList& names) {
    if (m_Session.IsEmpty() || !EnsureStores(&errorText)) return FALSE;
    BOOL listed = FALSE;
    int32_t count = StoreCountOf(m_Stores, errorText);
    for (int32_t index = 1; index <= count; ++index) {
        int32_t kind;
        CString name;
        ReadStoreAt(m_Stores, index, kind, name, errorText);
        if (kind == kPublicFolderStoreKind || name.IsEmpty()) continue;
        names.push_back(name);
        listed = TRUE;
    }
    return listed;
}

// Derives the export root from the store just opened and confirms that it belongs to the chosen
// mailbox. With storeNameTest the store's own name must match first; without it only the name of
// the store that holds the root counts.
BOOL CTargetSession::CheckSelectedMailbox(const CString& mailboxName, bool opened, bool storeNameTest,
                                          CString& errorText) {
    if (storeNameTest) {
        CString storeName;
        // After a failed opening the name stays empty, so it differs from a real mailbox name and
        // the attempt ends as not found.
        if (opened) storeName = StoreNameOf(m_MailboxStore, errorText);
        if (!SameMailboxName(storeName, mailboxName)) {
            SafeReleaseDispatch(m_MailboxStore);
            opened = false;
            if (errorText.IsEmpty()) errorText = NotFoundText(mailboxName);
        }
    }
    bool rootDerived = false;
    if (opened && !m_MailboxStore.IsEmpty()) {
        m_ExportRoot = MailboxRootOf(m_MailboxStore, errorText, true);
        rootDerived = true;
    }
    // Skipped when the store name test has already refused the store. In the attempt without that
    // test it runs even with no root, so that a failed opening also ends with a text.
    if (rootDerived || !storeNameTest) {
        // The root must lie in the chosen mailbox, not in a store the library fell back to.
        CString holderName;
        // No error text is passed: an unreadable holder name shows up as a mismatch, which sets
        // the not-found text if there is none yet.
        if (!m_ExportRoot.IsEmpty()) TryRdoCall([&] { holderName = RdoGetStoreName(RdoGetFolderStore(m_ExportRoot)); });
        if (!SameMailboxName(holderName, mailboxName)) {
            SafeReleaseDispatch(m_ExportRoot);
            SafeReleaseDispatch(m_MailboxStore);
            if (errorText.IsEmpty()) errorText = NotFoundText(mailboxName);
        }
    }
    if (m_ExportRoot.IsEmpty()) return FALSE;
    CString folderName;
    TryRdoCall([&] { folderName = RdoGetSubjectOrName(m_ExportRoot); }, &errorText);
    return folderName.IsEmpty() ? FALSE : TRUE;
}

// Makes up to three attempts, each judged by CheckSelectedMailbox: the collection's item by name,
// the lookup by name, then opening the mailbox directly. The former root and mailbox store are
// given up beforehand, and a failed choice does not bring them back. m_strStoreName is left alone,
// so PrepareTargetFolder still knows the root by the name read before.
BOOL CTargetSession::OpenSelectedMailbox(CString& errorText, const CString& mailboxName) {
    if (m_Session.IsEmpty()) return FALSE;
    SafeReleaseDispatch(m_ExportRoot);
    SafeReleaseDispatch(m_MailboxStore);
    if (!EnsureStores(&errorText)) return FALSE;

    bool opened = TryRdoCall(
        [&] {
            m_MailboxStore =
                RdoGetStoreItem(m_Stores, MakeVariantText(mailboxName), MakeVariantI4(kStoreItemFlags));
        },
        &errorText);
    if (CheckSelectedMailbox(mailboxName, opened, true, errorText)) return TRUE;

    SafeReleaseDispatch(m_MailboxStore);
    opened = TryRdoCall([&] { m_MailboxStore = RdoGetStoreByName(m_Stores, MakeVariantText(mailboxName)); },
                        &errorText);
    if (CheckSelectedMailbox(mailboxName, opened, true, errorText)) return TRUE;

    SafeReleaseDispatch(m_MailboxStore);
    CString lower = mailboxName;
    lower.MakeLower();
    // The blanks count: "Online Archive - Ann" is opened as an archive, while plain "Archive" is
    // opened as a mailbox store.
    bool archive = lower.Find(CString(u" archive ")) >= 0;
    opened = TryRdoCall(
        [&] {
            m_MailboxStore = archive ? RdoOpenMailboxArchive(m_Stores, MakeVariantText(mailboxName),
                                                             MakeVariantI4(kMailboxOpenKind),
                                                             MakeVariantI4(kMailboxOpenFlags))
                                     : RdoOpenMailboxStore(m_Stores, MakeVariantText(mailboxName), kMailboxOpenKind,
                                                           kMailboxOpenFlags);
        },
        &errorText);
    // The store name is not compared this time; the holder of the root has to match instead.
    return CheckSelectedMailbox(mailboxName, opened, false, errorText);
}

// The body stands in this source file, so only callers in this file can instantiate it. The index
// is 1-based, and TRUE is returned even when the folder list was empty or could not be read.
template <class Visit>
BOOL CTargetSession::WalkPublicFolders(CString& errorText, Visit visit) {
    if (m_ExportRoot.IsEmpty()) return FALSE;
    COleDispatchDriver folders;
    TryRdoCall([&] { folders = RdoGetFolders(m_ExportRoot); }, &errorText);
    int32_t count = 0;
    if (!folders.IsEmpty()) TryRdoCall([&] { count = RdoGetFolderCount(folders); }, &errorText);
    for (int32_t index = 1; index <= count; ++index) {
        COleDispatchDriver folder;
        TryRdoCall([&] { folder = RdoGetFolderAt(folders, MakeVariantI4(index)); }, &errorText);
        CString name;
        if (!folder.IsEmpty()) TryRdoCall([&] { name = RdoGetSubjectOrName(folder); }, &errorText);
        // An unnamed folder is passed over without calling the visitor, and the walk goes on.
        bool stop = !name.IsEmpty() && visit(name, folder);
        SafeReleaseDispatch(folder);
        if (stop) break;
    }
    SafeReleaseDispatch(folders);
    return TRUE;
}

// The visitor returns false each time so that the walk reaches the last folder. The result is
// FALSE when no name was added, although the walk itself may have been made.
BOOL CTargetSession::GetPublicFolderNames(CString& errorText, CStringList& names) {
    BOOL listed = FALSE;
    WalkPublicFolders(errorText, [&](const CString& name, const COleDispatchDriver&) {
        names.push_back(name);
        listed = TRUE;
        return false;
    });
    return listed;
}

// The first folder with the name wins, and without a match the root stays as it was. As the root
// moves, a second call searches one level deeper: after "Sales" is chosen, it looks among the
// folders below Sales.
BOOL CTargetSession::SelectPublicFolder(CString& errorText, const CString& folderName) {
    BOOL found = FALSE;
    WalkPublicFolders(errorText, [&](const CString& name, const COleDispatchDriver& folder) {
        if (name != folderName) return false;
        // Changing the root inside the walk is possible because the walk reads m_ExportRoot only
        // at its start and stops after this visit.
        m_ExportRoot = folder;
        found = TRUE;
        return true;
    });
    return found;
}
