// A session of the MAPI automation library bound to one PST file: either the scratch PST in which
// message files are imported to be read and converted (preview, folder scans, EML export), or the
// target PST of a PST export.
//
// Error texts passed by reference are replaced, never appended: after a call they hold the text of
// the last failure the operation reported.
//
// Threads: the library serialises the calls on one session. The lazy binding of the scratch items,
// which several threads may trigger at once on the main window's session, is guarded here; the
// opens and Close belong to the session's owner and must not run while another thread uses it.
#pragma once
#include <mutex>

#include "CString.h"
#include "OleDispatchDriver.h"
#include "TargetFolderContext.h"

// The scratch PST of the main window: "Tolvane.Pst" in the user's private temporary folder; ""
// when there is no such folder.
CString GetScratchPstPath();

class CPSTSession {
public:
    CPSTSession();
    ~CPSTSession();
    CPSTSession(const CPSTSession&) = delete;
    CPSTSession& operator=(const CPSTSession&) = delete;

    // Opens (once) a fresh scratch PST at the path, deleting any file already there.
    BOOL OpenTempPST(const CString& pstPath, CString& errorText);
    // Opens an existing PST file, or creates it; TRUE when a root folder is bound.
    BOOL OpenTargetPST(const CString& pstPath, const CString& displayName, CString& errorText, int window,
                       BOOL unicode, const CString& password);
    void Close();
    // Binds the store (the session's default store when none was opened) and its root folder.
    void BindStore(CString& errorText);
    // The number before the first "." of the library's version text; 0 when there is none.
    int GetMajorVersion() const;
    void SetLogonOptions(int window);
    // Binds the items of the scratch folder (default folder 6) when not yet bound.
    void EnsureScratchItems();

    // Imports the message into a scratch item and writes its HTML body, when it has one, as
    // UTF-16LE without byte-order mark. TRUE when the message was imported.
    BOOL ConvertMsgToHtml(const CString& msgPath, const CString& htmlPath, CString& errorText);
    // Imports the message into a new scratch item, left in `item` for the caller to read and delete.
    BOOL LoadMsgItem(const CString& msgPath, COleDispatchDriver& item);
    // Imports the message into a scratch item, saves it as an .eml file and deletes the item again.
    // TRUE when the .eml file was written.
    BOOL ConvertMsgToEml(const CString& msgPath, const CString& emlPath, CString& errorText);

    // Makes the folder path (names each followed by FOLDER_PATH_SEPARATOR) below the root folder
    // the target folder, creating missing levels; the store's own name followed by the separator
    // names the root itself. TRUE when the target folder is open.
    BOOL SelectTargetFolder(const CString& folderPath, const CString& classPath, CString& errorText);
    // Imports the message file into the target folder, stamped with `stamp` when it is not empty.
    BOOL ImportMsgFile(const CString& path, const CString& stamp, CString& errorText);
    CTargetFolderContext& GetFolderContext() { return m_folderContext; }

    // What the last open kept and what is bound now.
    const CString& GetVersionText() const { return m_strVersion; }
    const CString& GetPstPath() const { return m_strPstPath; }
    const CString& GetDisplayName() const { return m_strDisplayName; }
    const CString& GetPassword() const { return m_strPassword; }
    bool HasSession() const { return !m_session.IsEmpty(); }
    bool HasStore() const;
    bool HasRootFolder() const;
    bool HasScratchItems() const;

private:
    // The members keep this order: the folder context is made first and destroyed last.
    CTargetFolderContext m_folderContext;  // the target folder of a PST export
    CString m_strVersion;             // reported by the library when the session was created
    COleDispatchDriver m_session;     // the "Redemption.RDOSession" object
    COleDispatchDriver m_store;       // the store of the opened PST file
    COleDispatchDriver m_rootFolder;  // the IPM root folder, else the store's root folder
    COleDispatchDriver m_scratchItems;  // items of default folder 6, where messages are imported
    CString m_strPstPath;             // given to the last target open
    CString m_strDisplayName;         // given to the last target open, then the store's own name
    CString m_strPassword;            // given to the last target open
    mutable std::mutex m_bindLock;    // guards the lazy binding of the store and scratch items

    BOOL CreateSession(CString& errorText);
    // A copy of the scratch items handle, bound first when needed; empty when it cannot be had.
    COleDispatchDriver GetScratchItems();
};
