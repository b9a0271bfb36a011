// Items: real corpus messages read through the dispatch surface, the named-property stamp, the
// sent flag, saving, deleting and conversion.
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "AutomationTestSupport.h"
#include "OleDateTime.h"
#include "PropTypes.h"
#include "TestingHooks.h"

using namespace autotest;
using mapi::PropType;
using mapi::PT_STRING8;
using mapi::PT_UNICODE;

namespace {
const char kAttachmentFiles[] = "hiraoka-msgreader/attachmentFiles.msg";
const char16_t kCommonSet[] = u"{00062008-0000-0000-C000-000000000046}";
const char16_t kMessageIdDasl[] = u"http://schemas.microsoft.com/mapi/proptag/0x1035001F";

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        if (c == 'n') out += '\n';
        else if (c == 'r') out += '\r';
        else if (c == 't') out += '\t';
        else if (c == 'x' && i + 2 < text.size()) out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16)), i += 2;
        else out += c;
    }
    return out;
}

std::vector<std::string> Columns(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, '\t')) cells.push_back(cell);
    return cells;
}

// file -> field -> expected value, for the fields that the item exposes as they stand. Left out:
// values in which the source project itself failed to decode text (U+FFFD).
std::map<std::string, std::map<std::string, std::string>> Expectations() {
    const std::set<std::string> fields = {"subject",          "message_class",   "display_to",
                                          "message_id",       "attachment_count", "recipient_count",
                                          "sender_name"};
    std::map<std::string, std::map<std::string, std::string>> out;
    std::ifstream file(CorpusFile("EXPECTED.tsv"));
    std::string line;
    std::getline(file, line);
    while (std::getline(file, line)) {
        auto cells = Columns(line);
        if (cells.size() < 4 || !fields.count(cells[1])) continue;
        std::string value = Unescape(cells[2]);
        if (Utf16(value).find(u'\uFFFD') != std::u16string::npos) continue;
        out[cells[0]][cells[1]] = value;
    }
    return out;
}

// Files of the corpus and whether they are damaged on purpose.
std::vector<std::pair<std::string, bool>> CorpusFiles() {
    std::vector<std::pair<std::string, bool>> out;
    std::ifstream file(CorpusFile("MANIFEST.tsv"));
    std::string line;
    std::getline(file, line);
    while (std::getline(file, line)) {
        auto cells = Columns(line);
        if (cells.empty()) continue;
        std::string note = cells.size() >= 8 ? cells[7] : "";
        out.emplace_back(cells[0], note.find("malformed") != std::string::npos || note.find("corrupt") != std::string::npos ||
                                       note.find("invalid") != std::string::npos);
    }
    return out;
}

std::u16string FieldText(const COleDispatchDriver& item, const char16_t* dasl) {
    Result r = Invoke(item, 3, DISPATCH_PROPERTYGET, {T(dasl)});
    EXPECT_EQ(r.hr, S_OK);
    return r.value.vt == VT_BSTR ? std::u16string(r.value.bstrVal, SysStringLen(r.value.bstrVal)) : u"";
}

class ItemTest : public AutomationTest {
protected:
    void SetUp() override {
        session_ = LoggedOnSession();
        inbox_ = Inbox(session_);
        items_ = Object(inbox_, 17, DISPATCH_PROPERTYGET);
    }

    COleDispatchDriver session_, inbox_, items_;
};
}  // namespace

TEST_F(ItemTest, EveryCorpusMessageImportsAndReadsAsItsSourceProjectSays) {
    auto expected = Expectations();
    int imported = 0, checked = 0;
    for (const auto& [file, damaged] : CorpusFiles()) {
        SCOPED_TRACE(file);
        COleDispatchDriver item = Object(items_, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
        Result r = Invoke(item, 71, DISPATCH_METHOD, {T(CorpusFile(file)), I(9)});
        if (damaged) {
            if (r.hr != S_OK) {
                EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
                EXPECT_FALSE(r.description.empty());
            }
            continue;
        }
        ASSERT_EQ(r.hr, S_OK) << CString(r.description).ToUtf8();
        ++imported;
        for (const auto& [field, value] : expected[file]) {
            SCOPED_TRACE(field);
            ++checked;
            std::u16string want = Utf16(value);
            std::u16string got;
            if (field == "subject") got = Text(item, 0);
            if (field == "message_class") got = Text(item, 30);
            if (field == "display_to") got = Text(item, 64);
            if (field == "message_id") got = FieldText(item, kMessageIdDasl);
            if (field == "sender_name") got = Text(item, 52).substr(0, want.size());
            if (field == "attachment_count") got = Utf16(std::to_string(Int(Object(item, 73, DISPATCH_PROPERTYGET), 80)));
            if (field == "recipient_count") got = Utf16(std::to_string(Int(Object(item, 77, DISPATCH_PROPERTYGET), 80)));
            EXPECT_EQ(got, want);
        }
        Call(item, 55, DISPATCH_METHOD, {I(0)});
    }
    EXPECT_GT(imported, 80);
    EXPECT_GT(checked, 150);
    EXPECT_EQ(Int(items_, 1), 0);  // nothing was saved
}

TEST_F(ItemTest, SummaryFieldsOfARealMessage) {
    COleDispatchDriver item = ImportedItem(items_, kAttachmentFiles);
    EXPECT_EQ(Text(item, 0), u"attachmentFiles");
    EXPECT_EQ(Text(item, 30), u"IPM.Note");
    EXPECT_EQ(Text(item, 52), u"hmailuser <hmailuser@hmailserver.test>");
    EXPECT_EQ(Int(item, 27), 1);
    EXPECT_EQ(FieldText(item, kMessageIdDasl), u"<000001da0c5d$22ab1460$68013d20$@hmailserver.test>");
    EXPECT_EQ(FieldText(item, u"http://schemas.microsoft.com/mapi/proptag/0x1035001E"),
              u"<000001da0c5d$22ab1460$68013d20$@hmailserver.test>");

    Result date = Invoke(item, 41, DISPATCH_PROPERTYGET);
    ASSERT_EQ(date.value.vt, VT_DATE);
    // Received on Wed, 01 Nov 2023 00:48:31 GMT, shown in local time.
    COleDateTime expected = COleDateTime::FromFileTime(uint64_t(1698799711LL + 11644473600LL) * 10000000ULL);
    EXPECT_NEAR(date.value.date, expected.m_dt, 1.0 / 86400);

    COleDispatchDriver attachments = Object(item, 73, DISPATCH_PROPERTYGET);
    std::u16string names;
    for (int i = 1; i <= Int(attachments, 80); ++i) names += Text(Object(attachments, 0, DISPATCH_PROPERTYGET, {I(i)}), 104) + u",";
    EXPECT_EQ(names, u"jpg.jpg,png.png,tif.tif,");

    COleDispatchDriver recipient = Object(Object(item, 77, DISPATCH_PROPERTYGET), 0, DISPATCH_PROPERTYGET, {I(1)});
    EXPECT_EQ(Text(recipient, 7), u"hmailuser@hmailserver.test");
    EXPECT_EQ(Text(recipient, 0x6002001B), u"hmailuser@hmailserver.test");
    EXPECT_EQ(Int(recipient, 3093), 1);
    EXPECT_NE(Text(item, 26).find(u"attachmentFiles"), std::u16string::npos);
}

TEST_F(ItemTest, TheStampIsWrittenByNamedTagAndReadBackThroughTheContentsTable) {
    struct Case {
        const char* version;
        PropType stampType;
    };
    for (const Case& c : {Case{"16.0.0.0", PT_UNICODE}, Case{"10.0", PT_STRING8}}) {
        SCOPED_TRACE(c.version);
        SettingsFile settings(std::string(kMemoryProfile) + "[library]\nversion = " + c.version + "\n");
        mapi::testing::ResetTestingHooks();
        COleDispatchDriver session = LoggedOnSession();
        COleDispatchDriver items = Object(Inbox(session), 17, DISPATCH_PROPERTYGET);

        // The pre-scan asks a scratch item that is never saved.
        COleDispatchDriver scratch = Object(items, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
        Result tag = Invoke(scratch, 2, DISPATCH_METHOD, {T(kCommonSet), T(u"DrevikID")});
        ASSERT_EQ(tag.value.vt, VT_I4);
        EXPECT_GE(uint32_t(tag.value.lVal) >> 16, 0x8000u);
        EXPECT_EQ(mapi::PROP_TYPE(uint32_t(tag.value.lVal)), c.stampType);
        Call(scratch, 55, DISPATCH_METHOD, {I(0)});

        COleDispatchDriver item = ImportedItem(items, kAttachmentFiles);
        Result again = Invoke(item, 2, DISPATCH_METHOD, {T(kCommonSet), T(u"DrevikID")});
        EXPECT_EQ(again.value.lVal, tag.value.lVal);
        Call(item, 3, DISPATCH_PROPERTYPUT, {I(tag.value.lVal | 0x1F), T(u"/src/folder/a.msg")});
        Call(item, 6, DISPATCH_METHOD);
        EXPECT_EQ(FieldText(item, u"http://schemas.microsoft.com/mapi/string/{00062008-0000-0000-C000-000000000046}/DrevikID"),
                  u"/src/folder/a.msg");

        COleDispatchDriver table = Object(items, 13, DISPATCH_PROPERTYGET);
        int32_t stampColumn = int32_t((uint32_t(tag.value.lVal) & 0xFFFF0000u) | c.stampType);
        int32_t idColumn = c.stampType == PT_UNICODE ? 0x1035001F : 0x1035001E;
        Call(table, 3, DISPATCH_PROPERTYPUT, {MakeVariantArray({I(idColumn), I(stampColumn), I(0x00390040)})});
        ASSERT_EQ(Int(table, 2), 1);
        Call(table, 4, DISPATCH_METHOD);
        Result rows = Invoke(table, 8, DISPATCH_METHOD, {I(5285)});
        ASSERT_EQ(rows.value.parray->variants.size(), 1u);
        const auto& row = rows.value.parray->variants[0].parray->variants;
        EXPECT_EQ(std::u16string(row[0].bstrVal), u"<000001da0c5d$22ab1460$68013d20$@hmailserver.test>");
        EXPECT_EQ(std::u16string(row[1].bstrVal), u"/src/folder/a.msg");
        EXPECT_EQ(row[2].vt, VT_DATE);
    }
}

TEST_F(ItemTest, FieldsByTagAndByDaslName) {
    COleDispatchDriver item = Object(items_, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
    Call(item, 3, DISPATCH_PROPERTYPUT, {I(0x0037001F), T(u"Quarterly figures")});
    Call(item, 3, DISPATCH_PROPERTYPUT, {I(0x00170003), I(2)});
    struct Case {
        VARIANT name;
        VARTYPE type;
    };
    const Case cases[] = {
        {T(u"http://schemas.microsoft.com/mapi/proptag/0x0037001F"), VT_BSTR},
        {T(u"http://schemas.microsoft.com/mapi/proptag/0x0037001E"), VT_BSTR},
        {T(u"https://schemas.microsoft.com/mapi/proptag/x0037001F"), VT_BSTR},
        {T(u"http://schemas.microsoft.com/mapi/proptag/0x00170003"), VT_I4},
        {I(0x00170003), VT_I4},
        {T(u"http://schemas.microsoft.com/mapi/proptag/0x00170102"), VT_EMPTY},  // no such type stored
        {T(u"http://schemas.microsoft.com/mapi/proptag/0x1035001F"), VT_EMPTY},  // missing
        {T(u"http://schemas.microsoft.com/mapi/id/{00062008-0000-0000-C000-000000000046}/8554001F"), VT_EMPTY},
    };
    for (const Case& c : cases) {
        Result r = Invoke(item, 3, DISPATCH_PROPERTYGET, {c.name});
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.value.vt, c.type);
    }
    EXPECT_EQ(Text(item, 0), u"Quarterly figures");
    EXPECT_EQ(Int(item, 27), 2);
    Call(item, 3, DISPATCH_PROPERTYPUT, {I(0x0037001F), VARIANT()});  // an empty value removes it
    EXPECT_EQ(Text(item, 0), u"");
}

TEST_F(ItemTest, TheSentFlagClearsUnsentAndMarksRead) {
    COleDispatchDriver item = Object(items_, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
    auto flags = [&] { return Invoke(item, 3, DISPATCH_PROPERTYGET, {I(0x0E070003)}).value.lVal; };
    EXPECT_EQ(flags(), 0x09);  // a new item is unsent
    Call(item, 56, DISPATCH_PROPERTYPUT, {B(true)});
    EXPECT_EQ(flags(), 0x01);
    Call(item, 56, DISPATCH_PROPERTYPUT, {B(false)});
    EXPECT_EQ(flags(), 0x09);
}

TEST_F(ItemTest, AnUnsavedItemLeavesNothingAndADeletedOneIsGone) {
    COleDispatchDriver scratch = ImportedItem(items_, kAttachmentFiles);
    Call(scratch, 55, DISPATCH_METHOD, {I(0)});
    EXPECT_EQ(Int(items_, 1), 0);
    Result after = Invoke(scratch, 0, DISPATCH_PROPERTYGET);
    EXPECT_EQ(after.hr, DISP_E_EXCEPTION);
    EXPECT_NE(after.description.find(u"deleted"), std::u16string::npos);

    COleDispatchDriver kept = ImportedItem(items_, kAttachmentFiles);
    Call(kept, 6, DISPATCH_METHOD);
    Call(kept, 6, DISPATCH_METHOD);  // the second save updates
    EXPECT_EQ(Int(items_, 1), 1);
    Call(kept, 55, DISPATCH_METHOD, {I(0)});
    EXPECT_EQ(Int(items_, 1), 0);
}

TEST_F(ItemTest, SaveAsWritesAnInternetMessage) {
    ScratchFolder scratch;
    COleDispatchDriver item = ImportedItem(items_, kAttachmentFiles);
    Call(item, 72, DISPATCH_METHOD, {T(scratch.File("out.eml")), I(1024)});
    std::ifstream eml(scratch.File("out.eml"));
    std::stringstream text;
    text << eml.rdbuf();
    EXPECT_NE(text.str().find("Subject: attachmentFiles"), std::string::npos);
}

TEST_F(ItemTest, AStoreAtItsSizeLimitRefusesTheSave) {
    SettingsFile small(std::string(kMemoryProfile) + "[library]\nstore_size_limit = 2000\n");
    mapi::testing::ResetTestingHooks();
    COleDispatchDriver items = Object(Inbox(LoggedOnSession()), 17, DISPATCH_PROPERTYGET);
    COleDispatchDriver item = ImportedItem(items, kAttachmentFiles);
    Result r = Invoke(item, 6, DISPATCH_METHOD);
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_NE(r.description.find(u"0x8004060C"), std::u16string::npos);
    EXPECT_EQ(Int(items, 1), 0);
}

TEST_F(ItemTest, ItemsSavedIntoAPstFileAreThereWhenItIsOpenedAgain) {
    struct Case {
        int32_t format;
        int32_t kind;
    };
    for (const Case& c : {Case{2, 2}, Case{3, 1}}) {
        SCOPED_TRACE(c.format);
        ScratchFolder scratch;
        std::string path = scratch.File("target.pst");
        {
            COleDispatchDriver session = NewSession();
            COleDispatchDriver store =
                Object(session, 0x6002001F, DISPATCH_METHOD, {T(path), I(c.format), T(u"Export"), T(u""), I(0)});
            EXPECT_EQ(Text(store, 10), u"Export");
            COleDispatchDriver folders = Object(Object(store, 104, DISPATCH_PROPERTYGET), 18, DISPATCH_PROPERTYGET);
            COleDispatchDriver folder = Object(folders, 4, DISPATCH_METHOD, {T(u"Imported"), T(u"IPF.Note")});
            Call(folder, 6, DISPATCH_METHOD);
            COleDispatchDriver item = ImportedItem(Object(folder, 17, DISPATCH_PROPERTYGET), kAttachmentFiles);
            Result tag = Invoke(item, 2, DISPATCH_METHOD, {T(kCommonSet), T(u"DrevikID")});
            Call(item, 3, DISPATCH_PROPERTYPUT, {I(tag.value.lVal | 0x1F), T(u"/src/a.msg")});
            Call(item, 56, DISPATCH_PROPERTYPUT, {B(true)});
            Call(item, 6, DISPATCH_METHOD);
            EXPECT_EQ(Invoke(session, 2, DISPATCH_PROPERTYGET).value.boolVal, VARIANT_TRUE);
            Call(session, 18, DISPATCH_METHOD);
        }
        COleDispatchDriver session = NewSession();
        COleDispatchDriver store = Object(session, 0x6002001F, DISPATCH_METHOD, {T(path), I(1), T(u""), T(u""), I(0)});
        EXPECT_EQ(Int(store, 101), c.kind);
        COleDispatchDriver folders = Object(Object(store, 104, DISPATCH_PROPERTYGET), 18, DISPATCH_PROPERTYGET);
        COleDispatchDriver items = Object(Object(folders, 9, DISPATCH_METHOD, {T(u"Imported")}), 17, DISPATCH_PROPERTYGET);
        ASSERT_EQ(Int(items, 1), 1);
        COleDispatchDriver scratchItem = Object(items, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
        Result tag = Invoke(scratchItem, 2, DISPATCH_METHOD, {T(kCommonSet), T(u"DrevikID")});
        COleDispatchDriver table = Object(items, 13, DISPATCH_PROPERTYGET);
        Call(table, 3, DISPATCH_PROPERTYPUT, {MakeVariantArray({I(0x0037001F), I(tag.value.lVal | 0x1F), I(0x0E070003)})});
        Result rows = Invoke(table, 8, DISPATCH_METHOD, {I(10)});
        ASSERT_EQ(rows.value.parray->variants.size(), 1u);
        const auto& row = rows.value.parray->variants[0].parray->variants;
        EXPECT_EQ(std::u16string(row[0].bstrVal), u"attachmentFiles");
        EXPECT_EQ(std::u16string(row[1].bstrVal), u"/src/a.msg");
        EXPECT_EQ(row[2].lVal & 0x08, 0);  // sent, not a draft
    }
}

TEST_F(ItemTest, APstFileAtTheSettingsSizeLimitRefusesTheSaveAndKeepsWhatItHolds) {
    SettingsFile limited("[library]\nstore_size_limit = 600000\n");
    ScratchFolder scratch;
    COleDispatchDriver session = NewSession();
    COleDispatchDriver store =
        Object(session, 0x6002001F, DISPATCH_METHOD, {T(scratch.File("small.pst")), I(2), T(u"Small"), T(u""), I(0)});
    COleDispatchDriver items = Object(Object(store, 105, DISPATCH_METHOD, {I(6)}), 17, DISPATCH_PROPERTYGET);
    Result failed;
    int saved = 0;
    for (; saved < 500; ++saved) {
        COleDispatchDriver item = ImportedItem(items, "hiraoka-msgreader/test.msg");
        failed = Invoke(item, 6, DISPATCH_METHOD);
        if (failed.hr != S_OK) break;
    }
    ASSERT_EQ(failed.hr, DISP_E_EXCEPTION);
    EXPECT_NE(failed.description.find(u"0x8004060C"), std::u16string::npos) << CString(failed.description).ToUtf8();
    EXPECT_GT(saved, 0);
    EXPECT_EQ(Int(items, 1), saved);
}
