#include "PSTSession.h"

#include <climits>
#include <fstream>

#include "ComErrorTexts.h"
#include "FileHelpers.h"
#include "FileSystem.h"
#include "RdoCalls.h"
#include "RdoGuard.h"

namespace {
constexpr char16_t kScratchDisplayName[] = u"Temp PST";
constexpr char16_t kNoteClass[] = u"IPM.NOTE";
constexpr int32_t kFormatExistingFile = 1;
constexpr int32_t kFormatNewUnicode = 2;
constexpr int32_t kFormatNewAnsi = 3;
constexpr int32_t kImportFormatMsg = 9;
constexpr int32_t kImportFormatMsgFallback = 3;
constexpr int32_t kSaveFormatEml = 1024;
constexpr int32_t kScratchFolderNumber = 6;
constexpr int kFirstUnicodeMajorVersion = 11;

// Runs one library call. A dispatch failure puts its description into `errorText` when given;
// every other failure is dropped. TRUE when the call returned normally.
template <class Call>
bool TryCall(Call&& call, CString* errorText = nullptr) {
    try {
        call();
        return true;
    } catch (COleDispatchException& failure) {
        if (errorText) *errorText = GetDispatchExceptionText(&failure);
    } catch (...) {
    }
    return false;
}

// A new note item in the scratch items; FALSE when there is none afterwards.
bool AddNoteItem(const COleDispatchDriver& items, COleDispatchDriver& item, CString* errorText) {
    TryCall([&] { item = RdoAddItem(items, MakeVariantText(kNoteClass)); }, errorText);
    return !item.IsEmpty();
}

// Imports the message file as a .msg file, else in the library's second message format.
bool ImportIntoItem(const COleDispatchDriver& item, const CString& msgPath, CString* errorText) {
    for (int32_t format : {kImportFormatMsg, kImportFormatMsgFallback}) {
        if (TryCall([&] { RdoImportFile(item, msgPath, MakeVariantI4(format)); }, errorText)) return true;
    }
    return false;
}

// The whole file becomes the text's UTF-16 little-endian code units, without a byte-order mark.
void WriteUtf16File(const CString& path, const CString& text) {
    std::ofstream file(path.ToUtf8(), std::ios::binary | std::ios::trunc);
    if (!file) return;
    std::string bytes;
    bytes.reserve(size_t(text.GetLength()) * 2);
    for (char16_t unit : text.str()) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

// The C run time's atoi: leading blanks, an optional sign, then decimal digits (saturating).
int ReadLeadingNumber(const CString& text) {
    int i = 0, n = text.GetLength();
    while (i < n && IsSpaceChar(text[i])) ++i;
    bool negative = i < n && text[i] == u'-';
    if (i < n && (text[i] == u'-' || text[i] == u'+')) ++i;
    long long value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > INT_MAX) value = INT_MAX;
    }
    return int(negative ? -value : value);
}
}  // namespace

CString GetScratchPstPath() {
    // Without a private temporary folder there is no safe place for it: "" makes the open fail.
    CString folder = GetTempFolderPath();
    return folder.IsEmpty() ? CString() : folder + PATH_SEPARATOR + u"Tolvane.Pst";
}

CPSTSession::CPSTSession() = default;

CPSTSession::~CPSTSession() { Close(); }

int CPSTSession::GetMajorVersion() const {
    int dot = m_strVersion.Find(u'.');
    if (dot <= 0) return 0;
    return ReadLeadingNumber(m_strVersion.Left(dot));
}

void CPSTSession::SetLogonOptions(int window) {
    if (m_session.IsEmpty()) return;
    TryCall([&] { RdoSetSessionFlag2D(m_session, TRUE); });
    TryCall([&] { RdoSetSessionFlag29(m_session, TRUE); });
    TryCall([&] { RdoSetParentWindow(m_session, MakeVariantI4(window)); });
}

BOOL CPSTSession::CreateSession(CString& errorText) { return CreateLibrarySession(m_session, errorText); }

BOOL CPSTSession::OpenTempPST(const CString& pstPath, CString& errorText) {
    if (!m_session.IsEmpty()) return TRUE;
    if (pstPath.IsEmpty()) return FALSE;
    if (!CreateSession(errorText)) return FALSE;

    TryCall([&] { m_strVersion = RdoGetVersion(m_session); });
    bool unicode = GetMajorVersion() >= kFirstUnicodeMajorVersion;
    if (PathExists(pstPath)) DeleteFileW(pstPath);
    TryCall([&] { RdoSetSessionFlag30(m_session, TRUE); });
    bool opened = TryCall(
        [&] {
            Rdo store = RdoOpenPstStore(m_session, pstPath, MakeVariantI4(unicode ? kFormatNewUnicode : kFormatNewAnsi),
                                        MakeVariantText(kScratchDisplayName), MakeVariantText(u""), MakeVariantI4(0));
            std::lock_guard<std::mutex> guard(m_bindLock);
            m_store = store;
        },
        &errorText);
    SetLogonOptions(0);
    return opened ? TRUE : FALSE;
}

BOOL CPSTSession::OpenTargetPST(const CString& pstPath, const CString& displayName, CString& errorText, int window,
                                BOOL unicode, const CString& password) {
    m_strPstPath = pstPath;
    m_strDisplayName = displayName;
    m_strPassword = password;
    if (pstPath.IsEmpty()) return FALSE;
    Close();
    if (!CreateSession(errorText)) return FALSE;

    TryCall([&] { m_strVersion = RdoGetVersion(m_session); });
    if (GetMajorVersion() < kFirstUnicodeMajorVersion) unicode = FALSE;
    TryCall([&] { RdoSetSessionFlag30(m_session, TRUE); });
    bool existing = PathExists(pstPath);
    if (existing) TryCall([&] { RdoSetParentWindow(m_session, MakeVariantI4(window)); });
    TryCall(
        [&] {
            Rdo store = existing
                            ? RdoOpenPstStore(m_session, pstPath, MakeVariantI4(kFormatExistingFile), MakeVariantText(u""),
                                              MakeVariantText(u""), MakeVariantI4(0))
                            : RdoOpenPstStore(m_session, pstPath,
                                              MakeVariantI4(unicode ? kFormatNewUnicode : kFormatNewAnsi),
                                              MakeVariantText(displayName), MakeVariantText(password), MakeVariantI4(0));
            std::lock_guard<std::mutex> guard(m_bindLock);
            m_store = store;
        },
        &errorText);
    SetLogonOptions(window);
    BindStore(errorText);
    return HasRootFolder() ? TRUE : FALSE;
}

void CPSTSession::BindStore(CString& errorText) {
    std::lock_guard<std::mutex> guard(m_bindLock);
    if (m_session.IsEmpty() || !m_rootFolder.IsEmpty()) return;
    if (m_store.IsEmpty()) TryCall([&] { m_store = RdoGetDefaultStore(RdoGetStores(m_session)); }, &errorText);
    if (m_store.IsEmpty()) return;
    TryCall([&] { m_strDisplayName = RdoGetStoreName(m_store); }, &errorText);
    TryCall([&] { m_rootFolder = RdoGetIpmRootFolder(m_store); }, &errorText);
    if (!m_rootFolder.IsEmpty()) return;
    errorText = u"";
    TryCall([&] { m_rootFolder = RdoGetRootFolder(m_store); }, &errorText);
}

void CPSTSession::Close() {
    std::lock_guard<std::mutex> guard(m_bindLock);
    SafeReleaseDispatch(m_scratchItems);
    SafeReleaseDispatch(m_rootFolder);
    SafeReleaseDispatch(m_store);
    if (!m_session.IsEmpty()) {
        BOOL loggedOn = FALSE;
        TryCall([&] { loggedOn = RdoGetLoggedOn(m_session); });
        if (loggedOn) TryCall([&] { RdoLogoff(m_session); });
    }
    SafeReleaseDispatch(m_session);
}

void CPSTSession::EnsureScratchItems() { GetScratchItems(); }

bool CPSTSession::HasStore() const {
    std::lock_guard<std::mutex> guard(m_bindLock);
    return !m_store.IsEmpty();
}

bool CPSTSession::HasRootFolder() const {
    std::lock_guard<std::mutex> guard(m_bindLock);
    return !m_rootFolder.IsEmpty();
}

bool CPSTSession::HasScratchItems() const {
    std::lock_guard<std::mutex> guard(m_bindLock);
    return !m_scratchItems.IsEmpty();
}

COleDispatchDriver CPSTSession::GetScratchItems() {
    std::lock_guard<std::mutex> guard(m_bindLock);
    if (m_session.IsEmpty() || !m_scratchItems.IsEmpty()) return m_scratchItems;
    if (m_store.IsEmpty()) TryCall([&] { m_store = RdoGetDefaultStore(RdoGetStores(m_session)); });
    if (!m_store.IsEmpty()) {
        TryCall([&] {
            Rdo folder = RdoGetInboxFolder(m_store, kScratchFolderNumber);
            m_scratchItems = RdoGetItems(folder);
        });
    }
    return m_scratchItems;
}

BOOL CPSTSession::LoadMsgItem(const CString& msgPath, COleDispatchDriver& item) {
    if (m_session.IsEmpty()) return FALSE;
    COleDispatchDriver items = GetScratchItems();
    if (items.IsEmpty() || !AddNoteItem(items, item, nullptr)) return FALSE;
    return ImportIntoItem(item, msgPath, nullptr) ? TRUE : FALSE;
}

BOOL CPSTSession::ConvertMsgToHtml(const CString& msgPath, const CString& htmlPath, CString& errorText) {
    if (m_session.IsEmpty()) return FALSE;
    COleDispatchDriver items = GetScratchItems();
    COleDispatchDriver item;
    if (items.IsEmpty() || !AddNoteItem(items, item, &errorText)) return FALSE;
    // A message that could not be imported has no body to show; its import failure stays the text.
    if (!ImportIntoItem(item, msgPath, &errorText)) return FALSE;
    CString body;
    TryCall([&] { body = RdoGetHtmlBody(item); }, &errorText);
    if (!body.IsEmpty()) WriteUtf16File(htmlPath, body);
    // The item stays in the scratch PST, which is made anew at the next start.
    return TRUE;
}

BOOL CPSTSession::ConvertMsgToEml(const CString& msgPath, const CString& emlPath, CString& errorText) {
    if (m_session.IsEmpty()) return FALSE;
    COleDispatchDriver items = GetScratchItems();
    COleDispatchDriver item;
    if (items.IsEmpty() || !AddNoteItem(items, item, &errorText)) return FALSE;
    bool written = false;
    if (ImportIntoItem(item, msgPath, &errorText)) {
        TryCall([&] { RdoSetNoteFlag(item, TRUE); }, &errorText);
        TryCall([&] { RdoSave(item); }, &errorText);
        written = TryCall([&] { RdoSaveAs(item, emlPath, MakeVariantI4(kSaveFormatEml)); }, &errorText);
    }
    TryCall([&] { RdoDeleteItem(item, MakeVariantI4(0)); }, &errorText);
    SafeReleaseDispatch(item);
    return written ? TRUE : FALSE;
}

BOOL CPSTSession::SelectTargetFolder(const CString& folderPath, const CString& classPath, CString& errorText) {
    if (folderPath.IsEmpty()) return FALSE;
    BindStore(errorText);
    if (m_rootFolder.IsEmpty()) return FALSE;
    if (folderPath == m_strDisplayName + FOLDER_PATH_SEPARATOR) {
        m_folderContext.SetRootFolder(m_rootFolder);
    } else {
        m_folderContext.OpenTargetFolderPath(folderPath, classPath, m_rootFolder,
                                             m_store.IsEmpty() ? nullptr : &m_store);
    }
    if (!m_folderContext.m_TargetFolder.IsEmpty()) return TRUE;
    errorText = CString(u"Can't find \"<<FN>>\" Folder");
    errorText.Replace(CString(u"<<FN>>"), FolderPathText(folderPath));
    return FALSE;
}

BOOL CPSTSession::ImportMsgFile(const CString& path, const CString& stamp, CString& errorText) {
    return m_folderContext.ImportMsgFile(path, stamp, errorText);
}
