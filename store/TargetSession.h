// The session of an export into a mail store other than a PST file: a mailbox of an Exchange
// server (on premises or hosted), an Office 365 mailbox, or a store of an Outlook profile, and
// instead of the mailbox also its public folders or its archive mailbox. A logon creates the
// library's session, binds the store that the target kind asks for and resolves the export root,
// the folder under which every source folder's hierarchy is opened or created. The same class,
// on short-lived objects, lists the Outlook profiles.
//
// Error texts passed by reference are replaced by the text of the last failure that sets them;
// only the archive message follows an earlier failure's text. A logon can return TRUE with a
// text left by a failed step that did not matter; callers read the text only after FALSE.
//
// Passwords go to the library for the logon calls only: the session keeps no copy, and a
// failure text that repeats the password gets it masked before the caller sees it.
//
// Threads: logons, the store choice and PrepareTargetFolder run on the export worker; up to 30
// item threads call ImportMsgFile at once and the export user-interface thread IsDuplicateItem.
// The library serialises the calls on one session; the session's own lock keeps the imports and
// the duplicate tests out of the target folder while PrepareTargetFolder or Release changes it.
#pragma once
#include <shared_mutex>
#include <vector>

#include "CString.h"
#include "OleDispatchDriver.h"
#include "TargetFolderContext.h"

// Target kinds: which store of the logon an export writes into.
enum : int {
    TARGET_KIND_MAILBOX = 1,                 // the default store, or the mailbox chosen in the picker
    TARGET_KIND_PUBLIC_FOLDERS = 2,
    TARGET_KIND_ARCHIVE = 3,
    TARGET_KIND_OFFICE365_MAILBOX = 4,       // 4 to 6: the same for an Office 365 logon
    TARGET_KIND_OFFICE365_PUBLIC_FOLDERS = 5,
    TARGET_KIND_OFFICE365_ARCHIVE = 6,
};

// Names handed to the pickers and the profile panel, in order; callers append, never empty.
using CStringList = std::vector<CString>;

class CTargetSession {
public:
    CTargetSession();
    ~CTargetSession();
    CTargetSession(const CTargetSession&) = delete;
    CTargetSession& operator=(const CTargetSession&) = delete;

    // Drops every object of the session; the target kind and the logon address stay.
    void Release();

    // Logons. Each starts from an empty session and returns TRUE when it is logged on and an
    // export root is resolved. A required text that is empty gives FALSE at once, with the error
    // text untouched and no session created. `window` is the calling dialog's window handle.
    BOOL LogonExchangeMailbox(const CString& serverName, const CString& mailboxName, CString& errorText, int window);
    BOOL LogonHostedMailbox(const CString& exchangeName, const CString& address, const CString& password,
                            CString& errorText, int window);
    BOOL LogonOffice365Mailbox(const CString& userName, const CString& password, CString& errorText, int window);
    // An empty name is passed on as it is: the library then takes its default profile.
    BOOL LogonProfile(const CString& profileName, CString& errorText, int window);

    // Steps of a logon, public for the pickers and tests.
    void SetLogonOptions(int window);
    void ReadDefaultStoreName();
    BOOL BindTargetStore(CString& errorText);
    BOOL BindMailboxStore(CString& errorText);
    void ResolveExportRootFolder(CString& errorText);
    void SelectTargetStore();

    // Store classification and mailbox choice.
    BOOL ClassifyStores(CString& errorText);
    BOOL BindPublicFolderStore(CString& errorText);
    BOOL BindArchiveStore(CString& errorText);
    // The display names of the session's stores except public-folder stores, appended.
    BOOL GetMailboxStoreNames(CString& errorText, CStringList& names);
    // Makes the named store the mailbox store and its top folder the export root.
    BOOL OpenSelectedMailbox(CString& errorText, const CString& mailboxName);
    // The names of the folders directly below the export root, appended.
    BOOL GetPublicFolderNames(CString& errorText, CStringList& names);
    // Moves the export root to the folder of that name directly below it (exact comparison).
    BOOL SelectPublicFolder(CString& errorText, const CString& folderName);

    // The Outlook profiles, appended in the library's order, and the default profile's name;
    // no logon is made. FALSE only when the library cannot be created.
    BOOL GetProfileNames(CStringList& names, CString& defaultName, CString& errorText);

    // Per source folder: makes the folder path (names each followed by FOLDER_PATH_SEPARATOR,
    // below the export root) the target folder, creating missing levels; the default store's name
    // followed by the separator names the export root itself.
    BOOL PrepareTargetFolder(const CString& folderPath, const CString& classPath, CString& errorText);
    // Per item, forwarded to the target context.
    bool IsDuplicateItem(const CString& firstKey, const CString& secondKey, const CString& tableName);
    BOOL ImportMsgFile(const CString& msgPath, const CString& stamp, CString& errorText);

    // The target writer of the run: its run state, pre-scan and duplicate checker.
    CTargetFolderContext& GetTargetContext() { return m_TargetContext; }

    // What is bound now.
    bool HasSession() const { return !m_Session.IsEmpty(); }
    const COleDispatchDriver& GetMailboxStore() const { return m_MailboxStore; }
    const COleDispatchDriver& GetPublicStore() const { return m_PublicStore; }
    const COleDispatchDriver& GetArchiveStore() const { return m_ArchiveStore; }
    const COleDispatchDriver& GetExportRoot() const { return m_ExportRoot; }
    const CString& GetStoreName() const { return m_strStoreName; }
    const CString& GetLogonAddress() const { return m_strLogonAddress; }

    int m_nTargetKind = TARGET_KIND_MAILBOX;  // set by the export run before the logon

private:
    bool IsPublicFolderKind() const;
    bool IsArchiveKind() const;
    // Logon frame: an empty session, the library created, the parent window given.
    BOOL BeginLogon(CString& errorText, int window);
    // After the logon call: options, store and export root, when the call succeeded.
    BOOL EndLogon(bool loggedOn, CString& errorText, int window);
    // Discovery, connection and the decisive logon of the hosted and Office 365 logons.
    BOOL LogonWithPassword(const CString& user, const CString& password, CString& errorText, int window);
    bool EnsureStores(CString* errorText);
    // The export root of a mailbox or archive store: its IPM root, else the parent of its default
    // folder 6 (its root folder when it has none). `emptyBeforeFallback` empties the error text
    // before the fallback, as the mailbox store's resolution does.
    static COleDispatchDriver MailboxRootOf(const COleDispatchDriver& store, CString& errorText,
                                            bool emptyBeforeFallback);
    // The checks of one attempt of OpenSelectedMailbox.
    BOOL CheckSelectedMailbox(const CString& mailboxName, bool opened, bool storeNameTest, CString& errorText);
    // Walks the folders directly below the export root; `visit` gets each non-empty name and
    // folder and returns true to stop the walk. TRUE when a walk was made.
    template <class Visit>
    BOOL WalkPublicFolders(CString& errorText, Visit visit);

    CString m_strLogonAddress;                // the last hosted or Office 365 logon's user
    CTargetFolderContext m_TargetContext;     // the target writer of every folder and item
    COleDispatchDriver m_Session;             // the "Redemption.RDOSession" object
    COleDispatchDriver m_Stores;              // the session's stores collection
    COleDispatchDriver m_MailboxStore;        // kinds 1 and 4, and the fallback of every kind
    COleDispatchDriver m_PublicStore;         // kinds 2 and 5
    COleDispatchDriver m_ArchiveStore;        // kinds 3 and 6
    COleDispatchDriver m_ExportRoot;
    CString m_strStoreName;                   // the display name of the mailbox store
    std::shared_mutex m_folderLock;           // items shared; folder changes exclusive
};
