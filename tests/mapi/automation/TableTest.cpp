// MAPI tables: batches of rows, the cursor, value forms, the folder table that the folder walk
// reads, and injected GetRows failures.
#include <map>

#include "AutomationTestSupport.h"
#include "TestingHooks.h"

using namespace autotest;

namespace {
const int32_t PR_SUBJECT_W = 0x0037001F;
const int32_t PR_INTERNET_MESSAGE_ID_W = 0x1035001F;
const int32_t PR_CLIENT_SUBMIT_TIME = 0x00390040;
const int32_t PR_ENTRYID = 0x0FFF0102;

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char buf[3];
    for (uint8_t b : bytes) snprintf(buf, sizeof buf, "%02x", b), out += buf;
    return out;
}

class TableTest : public AutomationTest {
protected:
    void SetUp() override {
        session_ = LoggedOnSession();
        inbox_ = Inbox(session_);
        items_ = Object(inbox_, 17, DISPATCH_PROPERTYGET);
    }

    void AddItems(int count) {
        for (int i = 0; i < count; ++i) {
            COleDispatchDriver item = Object(items_, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
            Call(item, 3, DISPATCH_PROPERTYPUT, {I(PR_SUBJECT_W), T("item " + std::to_string(i))});
            Call(item, 6, DISPATCH_METHOD);
        }
    }

    static std::vector<VARIANT> Rows(const COleDispatchDriver& table, int count) {
        Result r = Invoke(table, 8, DISPATCH_METHOD, {I(count)});
        EXPECT_EQ(r.hr, S_OK) << CString(r.description).ToUtf8();
        EXPECT_EQ(r.value.vt, VT_ARRAY | VT_VARIANT);
        return r.value.parray ? r.value.parray->variants : std::vector<VARIANT>();
    }

    COleDispatchDriver session_, inbox_, items_;
};
}  // namespace

TEST_F(TableTest, RowsComeInBatchesFromTheCursor) {
    AddItems(7);
    COleDispatchDriver table = Object(items_, 13, DISPATCH_PROPERTYGET);
    Call(table, 3, DISPATCH_PROPERTYPUT,
        {MakeVariantArray({I(PR_SUBJECT_W), I(PR_INTERNET_MESSAGE_ID_W), I(PR_CLIENT_SUBMIT_TIME), I(PR_ENTRYID)})});
    EXPECT_EQ(Int(table, 2), 7);
    Call(table, 4, DISPATCH_METHOD);
    std::vector<size_t> sizes;
    std::vector<std::u16string> subjects;
    for (int batch = 0; batch < 4; ++batch) {
        std::vector<VARIANT> rows = Rows(table, 3);
        sizes.push_back(rows.size());
        for (const VARIANT& row : rows) {
            ASSERT_EQ(row.vt, VT_ARRAY | VT_VARIANT);
            const auto& cells = row.parray->variants;
            ASSERT_EQ(cells.size(), 4u);
            subjects.push_back(cells[0].bstrVal);
            EXPECT_EQ(cells[1].vt, VT_ERROR);
            EXPECT_EQ(cells[1].scode, int32_t(0x8004010F));
            EXPECT_EQ(cells[2].vt, VT_ERROR);
            EXPECT_EQ(cells[3].vt, VT_ARRAY | VT_UI1);
            EXPECT_FALSE(cells[3].parray->bytes.empty());
        }
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{3, 3, 1, 0}));
    EXPECT_EQ(subjects.front(), u"item 0");
    EXPECT_EQ(subjects.back(), u"item 6");

    Call(table, 6, DISPATCH_METHOD, {I(5)});
    EXPECT_EQ(Rows(table, 10).size(), 2u);
    Call(table, 6, DISPATCH_METHOD, {I(99)});
    EXPECT_EQ(Rows(table, 10).size(), 0u);
}

TEST_F(TableTest, AnEmptyFolderHasNoRows) {
    COleDispatchDriver table = Object(items_, 13, DISPATCH_PROPERTYGET);
    EXPECT_EQ(Int(table, 2), 0);
    EXPECT_TRUE(Rows(table, 5285).empty());
}

TEST_F(TableTest, TheFolderTableGivesWhatTheFolderWalkReads) {
    COleDispatchDriver root = Object(Object(Object(session_, 6, DISPATCH_PROPERTYGET), 4, DISPATCH_PROPERTYGET), 104,
                                     DISPATCH_PROPERTYGET);
    COleDispatchDriver folders = Object(root, 18, DISPATCH_PROPERTYGET);
    COleDispatchDriver contacts = Object(folders, 4, DISPATCH_METHOD, {T(u"Contacts"), T(u"IPF.Contact")});
    AddItems(2);
    COleDispatchDriver table = Object(folders, 13, DISPATCH_PROPERTYGET);
    Call(table, 3, DISPATCH_PROPERTYPUT,
        {MakeVariantArray({I(0x66700102), I(PR_ENTRYID), I(0x3001001F), I(0x3613001F), I(0x360A000B), I(0x36020003),
                           I(0x10F4000B)})});
    int32_t count = Int(table, 2);
    EXPECT_EQ(count, Int(folders, 1));
    Call(table, 4, DISPATCH_METHOD);
    std::map<std::u16string, std::vector<VARIANT>> byName;
    for (const VARIANT& row : Rows(table, 3486)) byName[row.parray->variants[2].bstrVal] = row.parray->variants;
    ASSERT_EQ(byName.size(), size_t(count));
    for (const char16_t* name : {u"Inbox", u"Deleted Items", u"Outbox", u"Sent Items", u"Contacts"})
        EXPECT_TRUE(byName.count(name)) << CString(name).ToUtf8();

    const auto& inbox = byName[u"Inbox"];
    ASSERT_EQ(inbox[0].vt, VT_ARRAY | VT_UI1);
    EXPECT_EQ(inbox[0].parray->bytes, inbox[1].parray->bytes);
    EXPECT_EQ(std::u16string(inbox[3].bstrVal), u"IPF.Note");
    EXPECT_EQ(inbox[4].vt, VT_BOOL);
    EXPECT_EQ(inbox[5].vt, VT_I4);
    EXPECT_EQ(inbox[5].lVal, 2);
    EXPECT_EQ(inbox[6].vt, VT_ERROR);
    EXPECT_EQ(std::u16string(byName[u"Contacts"][3].bstrVal), u"IPF.Contact");

    COleDispatchDriver store = Object(root, 14, DISPATCH_PROPERTYGET);
    for (int32_t flags : {16, 528}) {
        COleDispatchDriver opened = Object(store, 8, DISPATCH_METHOD, {T(Hex(inbox[0].parray->bytes)), I(flags)});
        EXPECT_EQ(Text(opened, 0), u"Inbox");
        EXPECT_EQ(Int(Object(opened, 17, DISPATCH_PROPERTYGET), 1), 2);
    }
}

TEST_F(TableTest, InjectedFailuresFailTheNextCallsAndLeaveTheCursor) {
    AddItems(4);
    COleDispatchDriver table = Object(items_, 13, DISPATCH_PROPERTYGET);
    Call(table, 3, DISPATCH_PROPERTYPUT, {MakeVariantArray({I(PR_SUBJECT_W)})});
    EXPECT_EQ(Rows(table, 1).size(), 1u);
    mapi::testing::FailNextGetRows(u"The connection dropped: MAPI_E_NETWORK_ERROR", 2, int32_t(0x80040115));
    for (int attempt = 0; attempt < 2; ++attempt) {
        Result r = Invoke(table, 8, DISPATCH_METHOD, {I(10)});
        EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(r.description, u"The connection dropped: MAPI_E_NETWORK_ERROR");
        EXPECT_EQ(r.scode, int32_t(0x80040115));
    }
    std::vector<VARIANT> rest = Rows(table, 10);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(std::u16string(rest[0].parray->variants[0].bstrVal), u"item 1");
}

TEST_F(TableTest, TheFoldersCollectionWalksAndIndexes) {
    COleDispatchDriver root = Object(Object(Object(session_, 6, DISPATCH_PROPERTYGET), 4, DISPATCH_PROPERTYGET), 104,
                                     DISPATCH_PROPERTYGET);
    COleDispatchDriver folders = Object(root, 18, DISPATCH_PROPERTYGET);
    std::vector<std::u16string> walked;
    for (COleDispatchDriver f = Object(folders, 5, DISPATCH_METHOD); !f.IsEmpty(); f = Object(folders, 7, DISPATCH_METHOD))
        walked.push_back(Text(f, 0));
    ASSERT_EQ(walked.size(), size_t(Int(folders, 1)));
    for (size_t i = 0; i < walked.size(); ++i)
        EXPECT_EQ(Text(Object(folders, 9, DISPATCH_METHOD, {I(int32_t(i + 1))}), 0), walked[i]);
    Result past = Invoke(folders, 7, DISPATCH_METHOD);
    EXPECT_EQ(past.value.vt, VT_DISPATCH);
    EXPECT_EQ(past.value.pdispVal, nullptr);

    COleDispatchDriver inbox = Object(folders, 9, DISPATCH_METHOD, {T(u"inbox")});
    COleDispatchDriver parent = Object(inbox, 11, DISPATCH_PROPERTYGET);
    EXPECT_EQ(Text(parent, 0), Text(root, 0));
    COleDispatchDriver top = Object(Object(Object(session_, 6, DISPATCH_PROPERTYGET), 4, DISPATCH_PROPERTYGET), 103,
                                    DISPATCH_PROPERTYGET);
    EXPECT_EQ(Invoke(top, 11, DISPATCH_PROPERTYGET).value.pdispVal, nullptr);  // the root has no parent
}
