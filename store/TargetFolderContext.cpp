#include "TargetFolderContext.h"

#include <cstdlib>

#include "ComErrorTexts.h"
#include "CurrentThread.h"
#include "RdoCalls.h"
#include "WindowMessages.h"

const char16_t FOLDER_PATH_SEPARATOR[] = u"<<QUARNELTAG>>";

namespace {
constexpr int32_t kFolderBatchRows = 3486;
constexpr int32_t kScanBatchRows = 5285;
constexpr DWORD kPausePollMs = 300;
constexpr DWORD kRetryPauseMs = 2000;
constexpr int kMaxRetries = 10;  // a batch is retried 11 times before it is abandoned
constexpr int kStampAttempts = 5;
const char16_t kCommonPropertySet[] = u"{00062008-0000-0000-C000-000000000046}";
const char16_t kStampName[] = u"DrevikID";
const char16_t kProgId[] = u"Redemption.RDOSession";

// Folder table columns: long-term entry ID, entry ID, display name, container class,
// sub-folders flag, content count, hidden flag.
constexpr int32_t kFolderColumnsUnicode[] = {0x66700102, 0x0FFF0102, 0x3001001F, 0x3613001F,
                                             0x360A000B, 0x36020003, 0x10F4000B};

// A folder or row key: upper-cased and trimmed.
CString FolderKey(const CString& name) {
    CString key = name;
    key.MakeUpper();
    key.Trim();
    return key;
}

// The rows of a RdoGetRows result, empty when it holds none.
const std::vector<VARIANT>* RowsOf(const VARIANT& rows) {
    if (rows.vt != (VT_ARRAY | VT_VARIANT) || !rows.parray) return nullptr;
    return &rows.parray->variants;
}

const std::vector<VARIANT>* ColumnsOf(const VARIANT& row) {
    if (row.vt != (VT_ARRAY | VT_VARIANT) || !row.parray) return nullptr;
    return &row.parray->variants;
}

// Parses the number before the first "." the way atoi does; 0 without a "." at index 1 or later.
int MajorOf(const CString& version) {
    int dot = version.Find(u'.');
    if (dot < 1) return 0;
    return std::atoi(version.Left(dot).ToUtf8().c_str());
}
}  // namespace

CString FolderPathText(const CString& path) {
    CString text = path;
    text.Replace(CString(FOLDER_PATH_SEPARATOR), CString(u"\\"));
    text.TrimRight(u'\\');
    return text;
}

CTargetFolderContext::CTargetFolderContext() : m_sleep([](DWORD ms) { Sleep(ms); }) {}

CTargetFolderContext::~CTargetFolderContext() {
    SafeReleaseDispatch(m_TargetFolder);
    SafeReleaseDispatch(m_Items);
    CDuplicateChecker::DeleteDuplicateTables(m_DuplicateChecker.GetCacheSet());
    CDuplicateChecker::DeleteDuplicateTables(m_DuplicateChecker.GetPendingSet());
}

void CTargetFolderContext::ReleaseItems() { SafeReleaseDispatch(m_Items); }

void CTargetFolderContext::SetRootFolder(const COleDispatchDriver& folder) {
    ReleaseItems();
    SafeReleaseDispatch(m_TargetFolder);
    if (!folder.IsEmpty()) m_TargetFolder = folder;
    m_DuplicateChecker.Close();
    m_DuplicateChecker.SetSearchFolder(m_Items);
}

void CTargetFolderContext::OpenTargetFolderPath(const CString& path, const CString& classPath,
                                                const COleDispatchDriver& parentFolder,
                                                COleDispatchDriver* entryIdStore) {
    SetRootFolder(COleDispatchDriver());
    m_pEntryIdStore = entryIdStore;
    m_bCreateMissingLevels = 1;
    OpenFolderPath(path, classPath, FOLDER_PATH_SEPARATOR, parentFolder);
    m_pEntryIdStore = nullptr;
}

int CTargetFolderContext::CountPathTokens(const CString& text, const CString& token) {
    if (text.IsEmpty() || token.IsEmpty()) return 0;
    int count = 0;
    for (int at = text.Find(token); at >= 0; at = text.Find(token, at + token.GetLength())) ++count;
    return count;
}

void CTargetFolderContext::OpenFolderPath(const CString& path, const CString& classPath, const CString& separator,
                                          const COleDispatchDriver& parentFolder) {
    m_strError.Empty();
    COleDispatchDriver subFolders;
    try {
        subFolders = RdoGetFolders(parentFolder);
    } catch (...) {
    }
    int levels = CountPathTokens(path, separator);
    CString rest = path, classes = classPath;
    for (int level = 0; level < levels; ++level) {
        int cut = rest.Find(separator);
        CString name = rest.Left(cut);
        rest = rest.Mid(cut + separator.GetLength());
        if (name.IsEmpty()) break;
        CString messageClass(u"IPM.Note");
        int classCut = classes.Find(separator);
        if (classCut >= 0) {
            messageClass = classes.Left(classCut);
            messageClass.Replace(CString(u"IPF."), CString(u"IPM."));
            classes = classes.Mid(classCut + separator.GetLength());
        }
        CString entryId;
        bool ok;
        SafeReleaseDispatch(m_TargetFolder);
        if (FindChildFolder(subFolders, name, entryId)) ok = OpenChildFolder(entryId, name, subFolders, m_TargetFolder);
        else ok = m_bCreateMissingLevels && CreateSubFolder(name, subFolders, m_TargetFolder, messageClass);
        SafeReleaseDispatch(subFolders);
        if (ok && !m_TargetFolder.IsEmpty()) {
            try {
                subFolders = RdoGetFolders(m_TargetFolder);
            } catch (...) {
            }
        }
        if (subFolders.IsEmpty()) {
            // A level whose sub-folders cannot be reached ends the walk; when deeper levels were
            // asked for, the walk has failed rather than stopping short in the wrong folder.
            if (rest.Find(separator) > 0) SafeReleaseDispatch(m_TargetFolder);
            break;
        }
    }
}

bool CTargetFolderContext::FindChildFolder(const COleDispatchDriver& subFolders, const CString& name,
                                           CString& entryIdOut) {
    if (subFolders.IsEmpty()) return false;
    COleDispatchDriver table;
    try {
        table = RdoGetFoldersTable(subFolders);
    } catch (...) {
        return false;
    }
    EnsureMajorVersion();
    int32_t rowCount = PrepareTable(table, BuildFolderColumns(m_nMajorVersion));
    const CString key = FolderKey(name);
    bool found = false;
    for (int32_t read = 0; read < rowCount && !found;) {
        VARIANT rows;
        try {
            rows = RdoGetRows(table, std::min(kFolderBatchRows, rowCount - read));
        } catch (...) {
            break;
        }
        const std::vector<VARIANT>* list = RowsOf(rows);
        size_t returned = list ? list->size() : 0;
        for (size_t i = 0; i < returned && !found; ++i) {
            ST_SUBFOLDER_ROW row;
            FillSubFolderRow((*list)[i], row);
            if (FolderKey(row.strDisplayName) == key) {
                entryIdOut = row.strEntryId;
                found = true;
            }
        }
        FreeRowsArray(rows);
        if (returned == 0) break;  // a table that delivers less than it promised
        read += int32_t(returned);
    }
    SafeReleaseDispatch(table);
    return found;
}

CString CTargetFolderContext::RowText(const VARIANT& value) {
    if (value.vt != VT_BSTR || !value.bstrVal) return CString();
    return CString(value.bstrVal, int(SysStringLen(value.bstrVal)));
}

void CTargetFolderContext::FillSubFolderRow(const VARIANT& row, ST_SUBFOLDER_ROW& out) {
    const std::vector<VARIANT>* columns = ColumnsOf(row);
    if (!columns) return;
    auto hex = [&out](const VARIANT& value) {
        if (!out.strEntryId.IsEmpty() || !(value.vt & VT_ARRAY) || !value.parray) return;
        // Binary values come as byte arrays, or as arrays of single-byte variants.
        if (value.parray->vt == VT_UI1) {
            for (uint8_t b : value.parray->bytes) out.strEntryId.AppendFormat(u"%02x", unsigned(b));
        } else {
            for (const VARIANT& b : value.parray->variants)
                if (b.vt == VT_UI1) out.strEntryId.AppendFormat(u"%02x", unsigned(b.bVal));
        }
    };
    for (size_t c = 0; c < columns->size() && c < 7; ++c) {
        const VARIANT& v = (*columns)[c];
        switch (c) {
        case 0:
        case 1: hex(v); break;
        case 2: out.strDisplayName = RowText(v); break;
        case 3:
            if (!RowText(v).IsEmpty()) out.strContainerClass = RowText(v);
            break;
        case 4: out.nHasSubFolders = v.vt == VT_BOOL && v.boolVal ? 1 : 0; break;
        case 5:
            if (v.vt == VT_I4) out.nContentCount = v.lVal;
            break;
        case 6: out.nHidden = v.vt == VT_BOOL && v.boolVal ? 1 : 0; break;
        }
    }
}

bool CTargetFolderContext::OpenChildFolder(const CString& entryId, CString name, const COleDispatchDriver& subFolders,
                                           COleDispatchDriver& folderOut) {
    CString trimmed = name;
    if (trimmed.Trim().IsEmpty()) name = u"Unknown";
    name.MakeUpper();
    if (subFolders.IsEmpty()) return false;
    ReleaseItems();
    SafeReleaseDispatch(folderOut);
    if (!entryId.IsEmpty() && m_pEntryIdStore && !m_pEntryIdStore->IsEmpty()) {
        for (int32_t flags : {16, 528}) {
            try {
                folderOut = RdoOpenFolderByEntryId(*m_pEntryIdStore, entryId, MakeVariantI4(flags));
            } catch (...) {
                SafeReleaseDispatch(folderOut);
            }
            if (!folderOut.IsEmpty()) return true;
        }
    }
    try {
        folderOut = RdoGetFirstFolder(subFolders);
        while (!folderOut.IsEmpty()) {
            CString folderName;
            try {
                folderName = RdoGetSubjectOrName(folderOut);
            } catch (...) {
                folderName.Empty();
            }
            if (folderName.MakeUpper() == name) return true;
            ReleaseItems();
            SafeReleaseDispatch(folderOut);
            folderOut = RdoGetNextFolder(subFolders);
        }
    } catch (...) {
    }
    ReleaseItems();
    SafeReleaseDispatch(folderOut);
    return false;
}

bool CTargetFolderContext::CreateSubFolder(CString& name, const COleDispatchDriver& subFolders,
                                           COleDispatchDriver& folderOut, const CString& messageClass) {
    CString containerClass = GetContainerClass(messageClass.IsEmpty() ? CString(u"IPM.Note") : messageClass);
    CString trimmed = name;
    if (trimmed.Trim().IsEmpty()) name = u"Unknown";
    ReleaseItems();
    if (subFolders.IsEmpty() || name.IsEmpty()) return false;
    try {
        folderOut = RdoAddFolder(subFolders, name, MakeVariantText(containerClass));
        if (!folderOut.IsEmpty()) RdoSave(folderOut);
    } catch (COleDispatchException& failure) {
        m_strError = GetDispatchExceptionText(&failure);
    } catch (...) {
    }
    return !folderOut.IsEmpty();
}

CString CTargetFolderContext::GetContainerClass(const CString& messageClass) {
    CString upper = messageClass;
    upper.MakeUpper();
    upper.Replace(CString(u"IPM."), CString(u"IPF."));
    struct Mapping { const char16_t* upper; const char16_t* container; };
    static const Mapping mappings[] = {
        {u"IPF.ACTIVITY", u"IPF.Journal"},         {u"IPF.JOURNAL", u"IPF.Journal"},
        {u"IPF.STICKYNOTE", u"IPF.StickyNote"},    {u"IPF.CONTACT", u"IPF.Contact"},
        {u"IPF.APPOINTMENT", u"IPF.Appointment"}, {u"IPF.TASK", u"IPF.Task"},
    };
    for (const Mapping& m : mappings)
        if (upper == m.upper) return m.container;
    return u"IPF.Note";
}

VARIANT CTargetFolderContext::BuildFolderColumns(int majorVersion) {
    std::vector<VARIANT> tags;
    for (int32_t tag : kFolderColumnsUnicode) {
        // Text columns take their 8-bit form for libraries older than version 11.
        if (majorVersion < 11 && (tag & 0xFFFF) == 0x001F) tag = (tag & ~0xFFFF) | 0x001E;
        tags.push_back(MakeVariantI4(tag));
    }
    return MakeVariantArray(tags);
}

int CTargetFolderContext::GetLibraryMajorVersion(CString& versionText) {
    if (versionText.IsEmpty()) versionText = m_strVersion;
    if (versionText.IsEmpty()) {
        try {
            COleDispatchDriver scratch;
            COleException failure;
            if (scratch.CreateDispatch(kProgId, &failure)) m_strVersion = RdoGetVersion(scratch);
        } catch (...) {
        }
        versionText = m_strVersion;
    }
    if (versionText.IsEmpty()) return 0;
    m_nMajorVersion = MajorOf(versionText);
    return m_nMajorVersion;
}

void CTargetFolderContext::EnsureMajorVersion() {
    if (m_nMajorVersion != 0) return;
    CString unused;
    GetLibraryMajorVersion(unused);
}

int32_t CTargetFolderContext::PrepareTable(const COleDispatchDriver& table, const VARIANT& columns) {
    int32_t rowCount = 0;
    try {
        RdoSetColumns(table, columns);
    } catch (...) {
    }
    try {
        rowCount = RdoGetRowCount(table);
    } catch (...) {
        rowCount = 0;
    }
    try {
        RdoGoToFirstRow(table);
    } catch (...) {
    }
    return rowCount;
}

int CTargetFolderContext::WaitWhilePaused() {
    if (m_hStatusWindow == NULL_HWND) return 0;
    while (m_nRunState.load() == 2) m_sleep(kPausePollMs);
    return m_nRunState.load();
}

void CTargetFolderContext::FreeRowsArray(VARIANT& rows) {
    // Arrays of any element type are freed, so that no batch of rows is ever leaked.
    if (rows.vt & VT_ARRAY) VariantClear(&rows);
}

namespace {
bool HasStoreFullCode(const CString& text) {
    return text.Find(CString(u"0x8004060C")) >= 0 || text.Find(CString(u"0x8004060c")) >= 0;
}

// Note and post items are marked as sent messages; other classes keep their own state.
bool NeedsNoteFlag(CString messageClass) {
    messageClass.Trim();
    if (messageClass.IsEmpty()) return true;
    messageClass.MakeUpper();
    messageClass.Replace(CString(u"IPF."), CString(u"IPM."));
    return messageClass.Find(CString(u"IPM.NOTE")) >= 0 || messageClass.Find(CString(u"IPM.POST")) >= 0;
}
}  // namespace

BOOL CTargetFolderContext::ImportMsgFile(const CString& path, const CString& stamp, CString& errorText) {
    if (m_TargetFolder.IsEmpty()) return FALSE;
    COleDispatchDriver items, item;
    try {
        items = RdoGetItems(m_TargetFolder);
    } catch (...) {
    }
    if (items.IsEmpty()) return FALSE;
    BOOL result = FALSE;
    auto guarded = [&errorText](const auto& step) {
        try {
            step();
            return true;
        } catch (COleDispatchException& failure) {
            errorText = GetDispatchExceptionText(&failure);
        } catch (...) {
        }
        return false;
    };
    do {
        if (!guarded([&] { item = RdoAddItem(items, MakeVariantText(u"IPM.NOTE")); }) || item.IsEmpty()) break;
        if (!guarded([&] { RdoImportFile(item, path, MakeVariantI4(9)); }) &&
            !guarded([&] { RdoImportFile(item, path, MakeVariantI4(3)); }))
            break;
        CString messageClass;
        if (!guarded([&] { messageClass = RdoGetMessageClass(item); })) messageClass.Empty();
        if (NeedsNoteFlag(messageClass)) guarded([&] { RdoSetNoteFlag(item, TRUE); });
        if (!stamp.IsEmpty()) {
            for (int attempt = 0; attempt < kStampAttempts; ++attempt) {
                bool stamped = guarded([&] {
                    int32_t tag = RdoGetNamedPropTag(item, kCommonPropertySet, MakeVariantText(kStampName));
                    RdoSetField(item, MakeVariantI4(tag | 0x1F), MakeVariantText(stamp));
                });
                if (stamped) break;
            }
        }
        if (!guarded([&] { RdoSave(item); })) break;
        result = HasStoreFullCode(errorText) ? FALSE : TRUE;
    } while (false);
    SafeReleaseDispatch(item);
    SafeReleaseDispatch(items);
    return result;
}

bool CTargetFolderContext::IsDuplicateItem(const CString& firstKey, const CString& secondKey,
                                           const CString& tableName) {
    EnsureMajorVersion();
    return m_DuplicateChecker.IsDuplicate(firstKey, secondKey, tableName);
}

VARIANT CTargetFolderContext::BuildScanColumns(int32_t stampTag) {
    EnsureMajorVersion();
    int32_t stringType = m_nMajorVersion >= 11 ? 0x1F : 0x1E;
    return MakeVariantArray({MakeVariantI4(0x10350000 | stringType), MakeVariantI4(stampTag | stringType),
                             MakeVariantI4(0x00390040)});
}

bool CTargetFolderContext::GetNetworkErrorText(bool& networkFlag, CString& text) {
    CString upper = text;
    upper.MakeUpper();
    const CString lead(u"Software is facing an interruption in finding folder items.");
    if (upper.Find(CString(u"E_NETWORK_ERROR"), 3) >= 3) {
        networkFlag = true;
        text = lead + u"\n\r" + u"Kindly check your network connection. MAPI_E_NETWORK_ERROR";
        return true;
    }
    int at = upper.Find(CString(u"MAPI_E_"), 3);
    if (at >= 3) text = lead + u"\n\r" + text.Mid(at);
    return false;
}

void CTargetFolderContext::SendStatus(WPARAM kind, const CString* text) {
    if (m_hStatusWindow != NULL_HWND)
        SendMessage(m_hStatusWindow, WM_PRESCAN_STATUS, kind, reinterpret_cast<LPARAM>(text));
}

void CTargetFolderContext::PreScanTargetFolder(HWND statusWindow) {
    m_DuplicateChecker.BeginRun();
    m_nRunState = 0;
    m_hStatusWindow = statusWindow;
    m_DuplicateChecker.SetDuplicateMode(0);
    int mode = m_DuplicateChecker.ReadDuplicateSettings();
    if (mode != -1) m_DuplicateChecker.SetDuplicateMode(mode);
    if (m_DuplicateChecker.GetDuplicateMode() != 0) return;

    if (m_Items.IsEmpty() && !m_TargetFolder.IsEmpty()) {
        try {
            m_Items = RdoGetItems(m_TargetFolder);
        } catch (...) {
        }
    } else if (m_TargetFolder.IsEmpty()) {
        ReleaseItems();
    }
    m_DuplicateChecker.SetSearchFolder(m_Items);
    if (m_Items.IsEmpty()) return;
    EnsureMajorVersion();
    auto endWithoutRows = [this] {
        ReleaseItems();
        m_DuplicateChecker.SetSearchFolder(m_Items);
    };
    int32_t count = 0;
    try {
        count = RdoGetItemCount(m_Items);
    } catch (...) {
        count = 0;
    }
    if (count < 1) return endWithoutRows();

    int32_t stampTag = 0;
    try {
        COleDispatchDriver probe = RdoAddItem(m_Items, MakeVariantText(u"IPM.NOTE"));
        stampTag = RdoGetNamedPropTag(probe, kCommonPropertySet, MakeVariantText(kStampName));
        RdoDeleteItem(probe, MakeVariantI4(0));
    } catch (...) {
    }
    if (stampTag == 0) return endWithoutRows();

    COleDispatchDriver table;
    try {
        table = RdoGetContentsTable(m_Items);
    } catch (...) {
    }
    if (!table.IsEmpty()) {
        int32_t rowCount = PrepareTable(table, BuildScanColumns(stampTag));
        m_DuplicateChecker.SetBulkInsert(true);
        ScanRows(table, rowCount);
    }

    SafeReleaseDispatch(table);
    m_hStatusWindow = NULL_HWND;
    m_DuplicateChecker.FlushPendingKeys();
    m_DuplicateChecker.WaitForInserts();
    m_DuplicateChecker.SetBulkInsert(true);
    ReleaseItems();
    m_DuplicateChecker.SetSearchFolder(m_Items);
}

void CTargetFolderContext::ScanRows(const COleDispatchDriver& table, int32_t rowCount) {
    int32_t position = 0;
    while (position < rowCount) {
        if (WaitWhilePaused() != 0) break;
        int32_t batch = std::min(kScanBatchRows, rowCount - position);
        VARIANT rows;
        bool read = false;
        bool networkFlag = false;
        CString failureText;
        try {
            rows = RdoGetRows(table, batch);
            read = true;
        } catch (COleDispatchException& failure) {
            failureText = GetDispatchExceptionText(&failure);
        } catch (...) {
        }
        if (!read) read = RetryBatch(table, position, batch, rows, networkFlag, failureText);
        const std::vector<VARIANT>* list = read ? RowsOf(rows) : nullptr;
        size_t returned = list ? list->size() : 0;
        position += int32_t(returned);
        if (!read && !networkFlag) break;
        bool stopped = false;
        for (size_t i = 0; i < returned && !stopped; ++i) {
            if (WaitWhilePaused() != 0) stopped = true;
            else m_DuplicateChecker.AddExistingItem((*list)[i]);
        }
        FreeRowsArray(rows);
        if (stopped) break;
        if (read && returned == 0) break;  // a table that delivers less than it promised
    }
}

bool CTargetFolderContext::RetryBatch(const COleDispatchDriver& table, int32_t position, int32_t batch, VARIANT& rows,
                                      bool& networkFlag, CString& failureText) {
    GetNetworkErrorText(networkFlag, failureText);
    SendStatus(PRESCAN_STATUS_TEXT, &failureText);
    bool read = false;
    for (int retries = 0;;) {
        if (!networkFlag && retries > kMaxRetries) break;
        if (WaitWhilePaused() != 0) break;
        if (!networkFlag) ++retries;
        m_sleep(kRetryPauseMs);
        try {
            RdoSeekRow(table, position);
            rows = RdoGetRows(table, batch);
            read = true;
            break;
        } catch (COleDispatchException& failure) {
            failureText = GetDispatchExceptionText(&failure);
        } catch (...) {
        }
        GetNetworkErrorText(networkFlag, failureText);
        SendStatus(PRESCAN_STATUS_TEXT, &failureText);
    }
    SendStatus(PRESCAN_STATUS_CLEAR, nullptr);
    return read;
}
