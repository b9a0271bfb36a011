#include <gtest/gtest.h>

#include <functional>

#include "ComErrorTexts.h"
#include "RdoCalls.h"

namespace {
// Records the one call made on it and answers with a value of the requested kind.
class Recorder : public CDispatchObject {
public:
    HRESULT Invoke(DISPID dispid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
        lastId = dispid;
        lastFlags = flags;
        types.clear();
        for (UINT i = params->cArgs; i-- > 0;) types.push_back(params->rgvarg[i].vt);
        namedPut = params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
        if (result) *result = answer;
        return S_OK;
    }
    DISPID lastId = -1;
    WORD lastFlags = 0;
    std::vector<VARTYPE> types;
    bool namedPut = false;
    VARIANT answer;
};

class DescribedFailure : public COleException {
public:
    explicit DescribedFailure(const char16_t* text) : text_(text) {}
    BOOL GetErrorMessage(char16_t* buffer, UINT maxChars) const override {
        return CopyMessage(text_, buffer, maxChars);
    }

private:
    CString text_;
};

enum Result { kNone, kString, kInt, kBool, kDate, kObject, kVariant };
struct Row {
    const char* name;
    DISPID id;
    WORD kind;
    std::vector<VARTYPE> args;
    Result result;
    std::function<void(const Rdo&)> call;
};

const VARIANT kI4 = MakeVariantI4(1);
const VARIANT kText = MakeVariantText(u"t");
constexpr WORD G = DISPATCH_PROPERTYGET, P = DISPATCH_PROPERTYPUT, M = DISPATCH_METHOD;
constexpr VARTYPE S = VT_BSTR, I = VT_I4, B = VT_BOOL;

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"RdoGetVersion", 0x6002001D, G, {}, kString, [](const Rdo& r) { RdoGetVersion(r); }},
        {"RdoOpenPstStore", 0x6002001F, M, {S, I, S, S, I}, kObject,
         [](const Rdo& r) { RdoOpenPstStore(r, u"p", kI4, kText, kText, kI4); }},
        {"RdoLogonProfile", 4, M, {S, S, I, I, I, I}, kNone,
         [](const Rdo& r) { RdoLogonProfile(r, kText, kText, kI4, kI4, kI4, kI4); }},
        {"RdoLogonExchangeMailbox", 5, M, {S, S}, kNone, [](const Rdo& r) { RdoLogonExchangeMailbox(r, u"m", u"s"); }},
        {"RdoLogonHostedMailbox", 0x6002003E, M, {S, S, S}, kNone,
         [](const Rdo& r) { RdoLogonHostedMailbox(r, u"u", u"u", u"p"); }},
        {"RdoDiscoverConnection", 0x60020042, M, {S, S, S}, kString,
         [](const Rdo& r) { RdoDiscoverConnection(r, u"u", kText, kText); }},
        {"RdoLogonWithConnection", 0x60020043, M, {S, S}, kNone,
         [](const Rdo& r) { RdoLogonWithConnection(r, u"u", u"c"); }},
        {"RdoGetLoggedOn", 2, G, {}, kBool, [](const Rdo& r) { RdoGetLoggedOn(r); }},
        {"RdoLogoff", 18, M, {}, kNone, [](const Rdo& r) { RdoLogoff(r); }},
        {"RdoGetStores", 6, G, {}, kObject, [](const Rdo& r) { RdoGetStores(r); }},
        {"RdoGetCurrentUser", 13, G, {}, kObject, [](const Rdo& r) { RdoGetCurrentUser(r); }},
        {"RdoGetProfiles", 0x60020018, G, {}, kObject, [](const Rdo& r) { RdoGetProfiles(r); }},
        {"RdoOpenArchiveStore", 0x6002003B, M, {S, I, I}, kObject,
         [](const Rdo& r) { RdoOpenArchiveStore(r, kText, kI4, kI4); }},
        {"RdoOpenUserPublicStore", 0x6002002F, M, {I, I, I}, kObject,
         [](const Rdo& r) { RdoOpenUserPublicStore(r, kI4, 14, 177); }},
        {"RdoSetParentWindow", 0x6002002B, P, {I}, kNone, [](const Rdo& r) { RdoSetParentWindow(r, kI4); }},
        {"RdoSetSessionFlag30", 0x60020030, P, {B}, kNone, [](const Rdo& r) { RdoSetSessionFlag30(r, TRUE); }},
        {"RdoSetSessionFlag2D", 0x6002002D, P, {B}, kNone, [](const Rdo& r) { RdoSetSessionFlag2D(r, FALSE); }},
        {"RdoSetSessionFlag29", 0x60020029, P, {B}, kNone, [](const Rdo& r) { RdoSetSessionFlag29(r, TRUE); }},
        {"RdoSetSessionFlag44", 0x60020044, P, {B}, kNone, [](const Rdo& r) { RdoSetSessionFlag44(r, TRUE); }},
        {"RdoGetDefaultStore", 4, G, {}, kObject, [](const Rdo& r) { RdoGetDefaultStore(r); }},
        {"RdoGetStoreCount", 2, G, {}, kInt, [](const Rdo& r) { RdoGetStoreCount(r); }},
        {"RdoGetStoreItem", 3, M, {I, I}, kObject, [](const Rdo& r) { RdoGetStoreItem(r, kI4, kI4); }},
        {"RdoGetStoreByName", 0, G, {S}, kObject, [](const Rdo& r) { RdoGetStoreByName(r, kText); }},
        {"RdoOpenMailboxStore", 0x6002000F, M, {S, I, I}, kObject,
         [](const Rdo& r) { RdoOpenMailboxStore(r, kText, 12, 177); }},
        {"RdoOpenMailboxArchive", 0x60020011, M, {S, I, I}, kObject,
         [](const Rdo& r) { RdoOpenMailboxArchive(r, kText, kI4, kI4); }},
        {"RdoGetPublicFolderStore", 7, M, {}, kObject, [](const Rdo& r) { RdoGetPublicFolderStore(r); }},
        {"RdoGetStoreName", 10, G, {}, kString, [](const Rdo& r) { RdoGetStoreName(r); }},
        {"RdoGetStoreKind", 101, G, {}, kInt, [](const Rdo& r) { RdoGetStoreKind(r); }},
        {"RdoGetRootFolder", 103, G, {}, kObject, [](const Rdo& r) { RdoGetRootFolder(r); }},
        {"RdoGetIpmRootFolder", 104, G, {}, kObject, [](const Rdo& r) { RdoGetIpmRootFolder(r); }},
        {"RdoGetInboxFolder", 105, M, {I}, kObject, [](const Rdo& r) { RdoGetInboxFolder(r, 6); }},
        {"RdoOpenFolderByEntryId", 8, M, {S, I}, kObject, [](const Rdo& r) { RdoOpenFolderByEntryId(r, u"00", kI4); }},
        {"RdoGetSubjectOrName", 0, G, {}, kString, [](const Rdo& r) { RdoGetSubjectOrName(r); }},
        {"RdoGetParentFolder", 11, G, {}, kObject, [](const Rdo& r) { RdoGetParentFolder(r); }},
        {"RdoGetFolderStore", 14, G, {}, kObject, [](const Rdo& r) { RdoGetFolderStore(r); }},
        {"RdoGetItems", 17, G, {}, kObject, [](const Rdo& r) { RdoGetItems(r); }},
        {"RdoGetFolders", 18, G, {}, kObject, [](const Rdo& r) { RdoGetFolders(r); }},
        {"RdoSave", 6, M, {}, kNone, [](const Rdo& r) { RdoSave(r); }},
        {"RdoGetFolderCount", 1, G, {}, kInt, [](const Rdo& r) { RdoGetFolderCount(r); }},
        {"RdoAddFolder", 4, M, {S, S}, kObject, [](const Rdo& r) { RdoAddFolder(r, u"f", kText); }},
        {"RdoGetFirstFolder", 5, M, {}, kObject, [](const Rdo& r) { RdoGetFirstFolder(r); }},
        {"RdoGetNextFolder", 7, M, {}, kObject, [](const Rdo& r) { RdoGetNextFolder(r); }},
        {"RdoGetFolderAt", 9, M, {I}, kObject, [](const Rdo& r) { RdoGetFolderAt(r, kI4); }},
        {"RdoGetFoldersTable", 13, G, {}, kObject, [](const Rdo& r) { RdoGetFoldersTable(r); }},
        {"RdoGetItemCount", 1, G, {}, kInt, [](const Rdo& r) { RdoGetItemCount(r); }},
        {"RdoAddItem", 4, M, {S}, kObject, [](const Rdo& r) { RdoAddItem(r, kText); }},
        {"RdoGetContentsTable", 13, G, {}, kObject, [](const Rdo& r) { RdoGetContentsTable(r); }},
        {"RdoSetColumns", 3, P, {VT_ARRAY | VT_VARIANT}, kNone,
         [](const Rdo& r) { RdoSetColumns(r, MakeVariantArray({kI4})); }},
        {"RdoGetRowCount", 2, G, {}, kInt, [](const Rdo& r) { RdoGetRowCount(r); }},
        {"RdoGoToFirstRow", 4, M, {}, kNone, [](const Rdo& r) { RdoGoToFirstRow(r); }},
        {"RdoGetRows", 8, M, {I}, kVariant, [](const Rdo& r) { RdoGetRows(r, 100); }},
        {"RdoSeekRow", 6, M, {I}, kNone, [](const Rdo& r) { RdoSeekRow(r, 0); }},
        {"RdoExecuteSql", 0x6002000E, M, {S}, kObject, [](const Rdo& r) { RdoExecuteSql(r, u"q"); }},
        {"RdoImportFile", 71, M, {S, I}, kNone, [](const Rdo& r) { RdoImportFile(r, u"f", kI4); }},
        {"RdoSaveAs", 72, M, {S, I}, kNone, [](const Rdo& r) { RdoSaveAs(r, u"f", kI4); }},
        {"RdoDeleteItem", 55, M, {I}, kNone, [](const Rdo& r) { RdoDeleteItem(r, kI4); }},
        {"RdoSetNoteFlag", 56, P, {B}, kNone, [](const Rdo& r) { RdoSetNoteFlag(r, TRUE); }},
        {"RdoGetHtmlBody", 26, G, {}, kString, [](const Rdo& r) { RdoGetHtmlBody(r); }},
        {"RdoGetMessageClass", 30, G, {}, kString, [](const Rdo& r) { RdoGetMessageClass(r); }},
        {"RdoGetFromText", 52, G, {}, kString, [](const Rdo& r) { RdoGetFromText(r); }},
        {"RdoGetFromAltText", 50, G, {}, kString, [](const Rdo& r) { RdoGetFromAltText(r); }},
        {"RdoGetToText", 64, G, {}, kString, [](const Rdo& r) { RdoGetToText(r); }},
        {"RdoGetImportance", 27, G, {}, kInt, [](const Rdo& r) { RdoGetImportance(r); }},
        {"RdoGetItemDate", 41, G, {}, kDate, [](const Rdo& r) { RdoGetItemDate(r); }},
        {"RdoGetAttachments", 73, G, {}, kObject, [](const Rdo& r) { RdoGetAttachments(r); }},
        {"RdoGetRecipients", 77, G, {}, kObject, [](const Rdo& r) { RdoGetRecipients(r); }},
        {"RdoGetNamedPropTag", 2, M, {S, S}, kInt, [](const Rdo& r) { RdoGetNamedPropTag(r, u"{x}", kText); }},
        {"RdoSetField", 3, P, {I, S}, kNone, [](const Rdo& r) { RdoSetField(r, kI4, kText); }},
        {"RdoGetField", 3, G, {S}, kVariant, [](const Rdo& r) { RdoGetField(r, kText); }},
        {"RdoGetCollectionCount", 80, G, {}, kInt, [](const Rdo& r) { RdoGetCollectionCount(r); }},
        {"RdoGetCollectionItem", 0, G, {I}, kObject, [](const Rdo& r) { RdoGetCollectionItem(r, kI4); }},
        {"RdoGetAttachmentFileName", 104, G, {}, kString, [](const Rdo& r) { RdoGetAttachmentFileName(r); }},
        {"RdoGetAddress", 7, G, {}, kString, [](const Rdo& r) { RdoGetAddress(r); }},
        {"RdoGetSmtpAddress", 0x6002001B, G, {}, kString, [](const Rdo& r) { RdoGetSmtpAddress(r); }},
        {"RdoGetRecipientType", 3093, G, {}, kInt, [](const Rdo& r) { RdoGetRecipientType(r); }},
        {"RdoGetProfileCount", 0x60020000, G, {}, kInt, [](const Rdo& r) { RdoGetProfileCount(r); }},
        {"RdoGetProfileNameAt", 0x60020002, M, {I}, kString, [](const Rdo& r) { RdoGetProfileNameAt(r, 1); }},
        {"RdoGetDefaultProfileName", 0x60020004, G, {}, kString, [](const Rdo& r) { RdoGetDefaultProfileName(r); }},
    };
    return rows;
}

VARIANT AnswerFor(Result result, IDispatch* object) {
    switch (result) {
    case kString: return MakeVariantText(u"text");
    case kInt: return MakeVariantI4(42);
    case kBool: return MakeVariantBool(true);
    case kDate: return MakeVariantDate(44260.5);
    case kObject: return MakeVariantDispatch(object);
    default: return MakeVariantI4(0);
    }
}
}  // namespace

TEST(RdoCallsTest, EveryOperationInvokesItsDispatchIdentifier) {
    for (const Row& row : Rows()) {
        auto* recorder = new Recorder;
        auto* child = new Recorder;
        recorder->answer = AnswerFor(row.result, child);
        child->Release();
        Rdo handle(recorder);
        row.call(handle);
        EXPECT_EQ(recorder->lastId, row.id) << row.name;
        EXPECT_EQ(recorder->lastFlags, row.kind) << row.name;
        EXPECT_EQ(recorder->types, row.args) << row.name;
        EXPECT_EQ(recorder->namedPut, row.kind == P) << row.name;
        recorder->answer = VARIANT();
    }
}

TEST(RdoCallsTest, ResultsAreConverted) {
    auto* recorder = new Recorder;
    Rdo handle(recorder);
    recorder->answer = MakeVariantText(u"16.0.0.0");
    EXPECT_EQ(RdoGetVersion(handle), CString(u"16.0.0.0"));
    recorder->answer = MakeVariantI4(-1);
    EXPECT_TRUE(RdoGetLoggedOn(handle));
    recorder->answer = MakeVariantDate(44260.5);
    EXPECT_DOUBLE_EQ(RdoGetItemDate(handle), 44260.5);
    auto* child = new Recorder;
    recorder->answer = MakeVariantDispatch(child);
    child->Release();
    Rdo store = RdoGetDefaultStore(handle);
    EXPECT_EQ(store.m_lpDispatch, child);
    recorder->answer = VARIANT();
}

TEST(RdoCallsTest, EmptyHandleYieldsEmptyResults) {
    Rdo empty;
    EXPECT_EQ(RdoGetStoreName(empty), CString());
    EXPECT_TRUE(RdoGetStores(empty).IsEmpty());
    EXPECT_EQ(RdoGetItemCount(empty), 0);
    EXPECT_FALSE(RdoGetLoggedOn(empty));
    EXPECT_EQ(RdoGetRows(empty, 10).vt, VT_EMPTY);
    RdoSave(empty);  // nothing happens
}

TEST(ComErrorTextsTest, FailureTexts) {
    EXPECT_EQ(GetOleExceptionText(nullptr), CString());
    EXPECT_EQ(GetDispatchExceptionText(nullptr), CString());
    COleDispatchException empty(u"", E_FAIL);
    EXPECT_EQ(GetDispatchExceptionText(&empty), CString());
    COleDispatchException longOne(CString(u'x', 700), E_FAIL);
    EXPECT_EQ(GetDispatchExceptionText(&longOne).GetLength(), 499);
    COleException notRegistered(REGDB_E_CLASSNOTREG);
    EXPECT_EQ(GetOleExceptionText(&notRegistered), CString(u"Class not registered\r\n"));
}

TEST(ComErrorTextsTest, AdviceText) {
    const CString tail = CString(u".\n\r\n\rSeems like Outlook is not installed in your system before installing Drevik "
                                 u"Software.\n\rPlease install any version of Outlook 32 or 64 bit.\n\r\n\rIn case if "
                                 u"Outlook is installed after Drevik Software installation, please reinstall Drevik "
                                 u"Software.\n\rIn case if you still face any problem, please contact ") +
                         GetSupportEmailAddress() + u".";
    struct Case { const char16_t* message; const char16_t* start; };
    const Case cases[] = {
        {u"Class not registered\r\n", u"Class not registered"},
        {u"The parameter is incorrect.\r\n", u"The parameter is incorrect"},
        {u"...", u""},
        {u"Line one\r\nline two..\r\n", u"Line oneline two"},
    };
    for (const auto& c : cases) {
        DescribedFailure failure(c.message);
        EXPECT_EQ(GetCreateDispatchErrorText(&failure), CString(c.start) + tail) << CString(c.message).ToUtf8();
    }
    COleException real(REGDB_E_CLASSNOTREG);
    EXPECT_EQ(GetCreateDispatchErrorText(&real), CString(u"Class not registered") + tail);
}

TEST(ComErrorTextsTest, SafeReleaseLeavesHandleEmpty) {
    Rdo empty;
    SafeReleaseDispatch(empty);
    EXPECT_TRUE(empty.IsEmpty());
    Rdo held(new Recorder);
    SafeReleaseDispatch(held);
    EXPECT_TRUE(held.IsEmpty());
}
