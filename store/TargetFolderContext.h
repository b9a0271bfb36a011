// The object through which the program writes into one folder of a store: it opens or creates
// the folder from a path of names below a parent folder, imports message files into it as items
// stamped with their source, and reads the keys of the items already there into its duplicate
// checker before an incremental export.
//
// Folder paths are folder names each followed by FOLDER_PATH_SEPARATOR. A parallel class path
// gives each level's message class in the same form.
#pragma once
#include <atomic>
#include <functional>

#include "CString.h"
#include "DuplicateChecker.h"
#include "OleDispatchDriver.h"
#include "WinTypes.h"

extern const char16_t FOLDER_PATH_SEPARATOR[];  // "<<QUARNELTAG>>"

// A folder path as the user reads it: its levels joined by "\", without a trailing "\".
CString FolderPathText(const CString& path);

// The pre-scan's status messages to its status window.
constexpr UINT WM_PRESCAN_STATUS = WM_USER + 0x51;
constexpr WPARAM PRESCAN_STATUS_TEXT = 1138;   // lParam: const CString*, valid during the send
constexpr WPARAM PRESCAN_STATUS_CLEAR = 1139;

// One row of a sub-folder table.
struct ST_SUBFOLDER_ROW {
    CString strEntryId;  // lower-case hexadecimal
    CString strDisplayName;
    int nHasSubFolders = 0;
    int nContentCount = 0;
    CString strContainerClass{u"IPF.Note"};
    int nHidden = 0;
};

class CTargetFolderContext {
public:
    CTargetFolderContext();
    ~CTargetFolderContext();
    CTargetFolderContext(const CTargetFolderContext&) = delete;
    CTargetFolderContext& operator=(const CTargetFolderContext&) = delete;

    // Folder walks.
    void SetRootFolder(const COleDispatchDriver& folder);
    void OpenFolderPath(const CString& path, const CString& classPath, const CString& separator,
                        const COleDispatchDriver& parentFolder);
    // A session's walk to the target folder of an export: the folder of `path` below
    // `parentFolder` becomes the target folder, missing levels are created, and child folders
    // are opened by entry ID on `entryIdStore` (none: not by entry ID) during the walk only.
    void OpenTargetFolderPath(const CString& path, const CString& classPath, const COleDispatchDriver& parentFolder,
                              COleDispatchDriver* entryIdStore);
    static int CountPathTokens(const CString& text, const CString& token);
    bool FindChildFolder(const COleDispatchDriver& subFolders, const CString& name, CString& entryIdOut);
    bool OpenChildFolder(const CString& entryId, CString name, const COleDispatchDriver& subFolders,
                         COleDispatchDriver& folderOut);
    bool CreateSubFolder(CString& name, const COleDispatchDriver& subFolders, COleDispatchDriver& folderOut,
                         const CString& messageClass);
    static CString GetContainerClass(const CString& messageClass);
    static VARIANT BuildFolderColumns(int majorVersion);
    int GetLibraryMajorVersion(CString& versionText);
    int WaitWhilePaused();
    static void FreeRowsArray(VARIANT& rows);

    // Items.
    BOOL ImportMsgFile(const CString& path, const CString& stamp, CString& errorText);
    void PreScanTargetFolder(HWND statusWindow);
    bool IsDuplicateItem(const CString& firstKey, const CString& secondKey, const CString& tableName);
    VARIANT BuildScanColumns(int32_t stampTag);
    static bool GetNetworkErrorText(bool& networkFlag, CString& text);

    // State the owners set and read.
    CString m_strError;                      // the last folder-creation failure of a walk
    COleDispatchDriver m_TargetFolder;       // the folder items go into
    COleDispatchDriver* m_pEntryIdStore = nullptr;  // the store used to open folders by entry ID; not owned
    COleDispatchDriver m_Items;              // the target folder's items, during a pre-scan
    CDuplicateChecker m_DuplicateChecker;
    HWND m_hStatusWindow = NULL_HWND;
    std::atomic<int> m_nRunState{0};         // 0 run, 1 stop, 2 pause; written by the export's UI thread
    int m_nMajorVersion = 0;
    BYTE m_bCreateMissingLevels = 1;
    CString m_strVersion;

    // How the context waits: the export run replaces it so that a stop ends a wait at once, tests
    // so that no real time passes.
    std::function<void(DWORD)> m_sleep;

private:
    void ReleaseItems();
    // Reads the library's major version when it is not known yet.
    void EnsureMajorVersion();
    // Sets the columns, moves to the first row and returns the row count (0 when unknown); the
    // failures of these calls are ignored.
    static int32_t PrepareTable(const COleDispatchDriver& table, const VARIANT& columns);
    static CString RowText(const VARIANT& value);
    static void FillSubFolderRow(const VARIANT& row, ST_SUBFOLDER_ROW& out);
    void SendStatus(WPARAM kind, const CString* text);
    void ScanRows(const COleDispatchDriver& table, int32_t rowCount);
    // Retries a batch that failed every 2000 ms: without end for network errors (until the run
    // stops), at most 11 times for others. TRUE when the batch was read into `rows`.
    bool RetryBatch(const COleDispatchDriver& table, int32_t position, int32_t batch, VARIANT& rows,
                    bool& networkFlag, CString& failureText);
};
