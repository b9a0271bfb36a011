// The .msg reader on files written for the purpose: round trips of every property form,
// nesting, many recipients, DIFAT-sized files, OLE attachments, code pages and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "CodePage.h"
#include "CompoundFile.h"
#include "MsgReader.h"
#include "MsgWriter.h"

namespace mapi {
namespace {

Bytes Raw(std::initializer_list<uint8_t> bytes) { return Bytes(bytes); }

PropValue Mv(PropType type, std::vector<Bytes> values) {
    PropValue v;
    v.type = type;
    v.values = std::move(values);
    return v;
}

Message SampleMessage(int nesting) {
    Message m;
    m.props.Set(PID_MESSAGE_CLASS, PropValue::Unicode(u"IPM.Note"));
    m.props.Set(PID_SUBJECT, PropValue::Unicode(u"Depth " + std::u16string(1, char16_t(u'0' + nesting))));
    m.props.Set(PID_IMPORTANCE, PropValue::Int32(2));
    m.props.Set(PID_HASATTACH, PropValue::Bool(true));
    m.props.Set(0x0E08, PropValue::Int16(-7));
    m.props.Set(0x1090, PropValue::Double(2.5));
    m.props.Set(0x0E38, PropValue::Int64(-1234567890123));
    m.props.Set(PID_CLIENT_SUBMIT_TIME, PropValue::SysTime(132000000000000000ull));
    m.props.Set(PID_SENDER_NAME, PropValue::String8("sender"));
    m.props.Set(PID_SEARCH_KEY, PropValue::Binary(Raw({0, 1, 2, 0})));
    m.props.Set(0x0FFF, PropValue::Binary({}));
    m.props.Set(0x3FFF, PropValue::OfType(PT_CLSID, Bytes(16, 0xAB)));
    m.props.Set(0x8000, Mv(MV_FLAG | PT_UNICODE, {Utf16ToBytesLE(u"one"), Utf16ToBytesLE(u""), Utf16ToBytesLE(u"three")}));
    m.props.Set(0x8001, PropValue::Int32(16));
    m.props.Set(0x6000, Mv(MV_FLAG | PT_LONG, {Raw({1, 0, 0, 0}), Raw({2, 0, 0, 0})}));
    m.props.Set(0x6001, Mv(MV_FLAG | PT_BINARY, {Raw({9, 9}), Raw({})}));
    m.props.Set(0x6002, Mv(MV_FLAG | PT_STRING8, {Raw({'a'}), Raw({'b', 'c'})}));
    m.props.Set(0x6003, Mv(MV_FLAG | PT_CLSID, {Bytes(16, 1), Bytes(16, 2)}));
    m.names = {NamedProp{PS_PUBLIC_STRINGS, true, 0, u"Keywords"}, NamedProp{PSETID_Common, false, 0x8554, u""}};
    for (int i = 0; i < 2; ++i) {
        Recipient r;
        r.props.Set(PID_DISPLAY_NAME, PropValue::Unicode(u"Recipient " + std::u16string(1, char16_t(u'A' + i))));
        r.props.Set(PID_RECIPIENT_TYPE, PropValue::Int32(MAPI_TO + i));
        m.recipients.push_back(r);
    }
    Attachment file;
    file.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_BY_VALUE));
    file.props.Set(PID_ATTACH_LONG_FILENAME, PropValue::Unicode(u"data.bin"));
    file.props.Set(PID_ATTACH_DATA_BIN, PropValue::Binary(Bytes(5000, 0x5A)));  // beyond the mini stream cutoff
    m.attachments.push_back(file);
    if (nesting > 0) {
        Attachment inner;
        inner.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_EMBEDDED_MSG));
        inner.embedded = std::make_unique<Message>(SampleMessage(nesting - 1));
        m.attachments.push_back(std::move(inner));
    }
    return m;
}

// The reader gives embedded messages the top-level name list.
void ShareNames(Message& m, const std::vector<NamedProp>& names) {
    m.names = names;
    for (auto& a : m.attachments)
        if (a.embedded) ShareNames(*a.embedded, names);
}

TEST(MsgReader, RoundTripsEveryPropertyFormThreeLevelsDeep) {
    Message original = SampleMessage(3);
    ShareNames(original, original.names);
    Message read = ReadMsgBytes(test::WriteMsg(original));
    EXPECT_EQ(read, original);
    const Message* level = &read;
    for (int depth = 3; depth > 0; --depth) {
        ASSERT_EQ(level->attachments.size(), 2u);
        EXPECT_EQ(level->attachments[1].props.GetInt(PID_ATTACH_METHOD), ATTACH_EMBEDDED_MSG);
        level = level->attachments[1].embedded.get();
        ASSERT_NE(level, nullptr);
    }
    EXPECT_EQ(level->Text(PID_SUBJECT), u"Depth 0");
}

TEST(MsgReader, KeepsHundredsOfRecipientsInOrder) {
    Message m;
    m.props.Set(PID_SUBJECT, PropValue::Unicode(u"many"));
    for (int i = 0; i < 700; ++i) {
        Recipient r;
        r.props.Set(PID_ROW_TYPE, PropValue::Int32(i));
        m.recipients.push_back(r);
    }
    Message read = ReadMsgBytes(test::WriteMsg(m));
    ASSERT_EQ(read.recipients.size(), 700u);
    for (int i = 0; i < 700; ++i) EXPECT_EQ(read.recipients[i].props.GetInt(PID_ROW_TYPE), i);
}

TEST(MsgReader, ReadsFilesWhoseAllocationTableNeedsDifatSectors) {
    Message m;
    Attachment big;
    Bytes data(9 << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + (i >> 12));
    big.props.Set(PID_ATTACH_DATA_BIN, PropValue::Binary(data));
    m.attachments.push_back(big);
    Bytes file = test::WriteMsg(m);
    ASSERT_GT(ReadLE32(file.data() + 0x48), 0u) << "the file should use DIFAT sectors";
    Message read = ReadMsgBytes(file);
    ASSERT_EQ(read.attachments.size(), 1u);
    EXPECT_EQ(read.attachments[0].props.GetBinary(PID_ATTACH_DATA_BIN), data);
}

TEST(MsgReader, KeepsOleAttachmentsAsCompoundFiles) {
    Message m;
    Attachment ole;
    ole.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_OLE));
    m.attachments.push_back(ole);
    test::Storage root = test::MessageStorage(m);
    test::Storage object;
    object.streams["\x01Ole"] = Bytes(20, 1);
    object.streams["CONTENTS"] = Bytes(6000, 2);
    object.storages["ObjInfo"].streams["inner"] = Bytes(3, 3);
    root.storages["__attach_version1.0_#00000000"].storages["__substg1.0_3701000D"] = object;

    Message read = ReadMsgBytes(test::WriteCompoundFile(root));
    ASSERT_EQ(read.attachments.size(), 1u);
    const PropValue* data = read.attachments[0].props.Find(PID_ATTACH_DATA_BIN);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->type, PT_OBJECT);
    EXPECT_EQ(read.attachments[0].embedded, nullptr);
    cfb::CompoundFile copy(data->bytes.data(), data->bytes.size());
    auto contents = copy.Child(copy.Root(), "contents");
    auto info = copy.Child(copy.Root(), "objinfo");
    ASSERT_TRUE(contents && info && copy.Child(copy.Root(), "\x01ole"));
    EXPECT_EQ(copy.ReadStream(*contents), Bytes(6000, 2));
    auto inner = copy.Child(*info, "inner");
    ASSERT_TRUE(inner);
    EXPECT_EQ(copy.ReadStream(*inner), Bytes(3, 3));
}

struct CodePageCase {
    uint32_t codepage;
    std::string bytes;
    std::u16string text;
};

TEST(MsgReader, DecodesEightBitStringsByTheMessageCodePage) {
    const CodePageCase cases[] = {
        {932, "\x93\xfa\x96\x7b\x8c\xea \x82\xa0\x87\x40", u"日本語 あ①"},
        {936, "\xc4\xe3\xba\xc3\x80", u"你好€"},
        {1251, "\xcf\xf0\xe8\xe2\xe5\xf2", u"Привет"},
        {1252, "caf\xe9 \x80\x85", u"café €…"},
        {20127, "plain", u"plain"},
        {28591, "\xe9\xa0", u"é\u00a0"},
        {65001, "\xe2\x82\xac \xc3\xa9", u"€ é"},
        {50220, "\x1b$B$3$s$K$A$O\x1b(B abc", u"こんにちは abc"},
        {50221, "\x1b$B-!\x1b(B \x1b(I12\x1b(B", u"① ｱｲ"},
        {50222, "a\x0e" "12\x0f" "b", u"aｱｲb"},
    };
    for (const auto& c : cases) {
        Message m;
        m.props.Set(PID_MESSAGE_CODEPAGE, PropValue::Int32(int32_t(c.codepage)));
        m.props.Set(PID_SUBJECT, PropValue::String8(c.bytes));
        Message read = ReadMsgBytes(test::WriteMsg(m));
        EXPECT_EQ(read.props.Find(PID_SUBJECT)->type, PT_STRING8);
        EXPECT_EQ(read.Text(PID_SUBJECT), c.text) << "code page " << c.codepage;
    }
}

TEST(MsgReader, RejectsMessagesNestedTooDeeply) {
    Message m = SampleMessage(70);
    try {
        ReadMsgBytes(test::WriteMsg(m));
        FAIL() << "expected a failure";
    } catch (const MapiError& e) {
        EXPECT_EQ(e.hr(), MAPI_E_CORRUPT_DATA);
        EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos);
    }
}

// A compound file laid out by hand, so tests can damage chosen fields: sector 0 holds the FAT,
// sector 1 the directory, sectors 2..9 the 4096-byte property stream.
struct HandMadeFile {
    Bytes bytes = Bytes(512 * 11, 0);

    HandMadeFile() {
        const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::memcpy(bytes.data(), signature, 8);
        Put16(0x18, 0x3E), Put16(0x1A, 3), Put16(0x1C, 0xFFFE), Put16(0x1E, 9), Put16(0x20, 6);
        Put32(0x2C, 1), Put32(0x30, 1), Put32(0x38, 4096), Put32(0x3C, 0xFFFFFFFE), Put32(0x44, 0xFFFFFFFE);
        for (int i = 0; i < 109; ++i) Put32(0x4C + 4 * i, 0xFFFFFFFF);
        Put32(0x4C, 0);
        for (uint32_t i = 0; i < 128; ++i) SetFat(i, 0xFFFFFFFF);
        SetFat(0, 0xFFFFFFFD), SetFat(1, 0xFFFFFFFE);
        for (uint32_t s = 2; s < 9; ++s) SetFat(s, s + 1);
        SetFat(9, 0xFFFFFFFE);
        Entry(0, u"Root Entry", 5, 0xFFFFFFFE, 0);
        Entry(1, u"__properties_version1.0", 2, 2, 4096);
        for (uint32_t e = 2; e < 4; ++e) Put32(Dir(e) + 0x44, 0xFFFFFFFF), Put32(Dir(e) + 0x48, 0xFFFFFFFF), Put32(Dir(e) + 0x4C, 0xFFFFFFFF);
        Put32(Dir(0) + 0x4C, 1);  // the root's child
        size_t props = Sector(2) + 32;
        Put32(props, PROP_TAG(PT_LONG, PID_IMPORTANCE)), Put32(props + 8, 2);
    }
    static size_t Sector(uint32_t s) { return 512 * (s + 1); }
    static size_t Dir(uint32_t e) { return Sector(1) + 128 * e; }
    void Put16(size_t at, uint16_t v) { bytes[at] = uint8_t(v), bytes[at + 1] = uint8_t(v >> 8); }
    void Put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
    }
    void SetFat(uint32_t sector, uint32_t next) { Put32(Sector(0) + 4 * sector, next); }
    void Entry(uint32_t e, const std::u16string& name, uint8_t type, uint32_t start, uint32_t size) {
        for (size_t i = 0; i < name.size(); ++i) Put16(Dir(e) + 2 * i, name[i]);
        Put16(Dir(e) + 0x40, uint16_t(2 * name.size() + 2));
        bytes[Dir(e) + 0x42] = type;
        Put32(Dir(e) + 0x44, 0xFFFFFFFF), Put32(Dir(e) + 0x48, 0xFFFFFFFF), Put32(Dir(e) + 0x4C, 0xFFFFFFFF);
        Put32(Dir(e) + 0x74, start), Put32(Dir(e) + 0x78, size);
    }
};

TEST(MsgReader, ReadsTheHandMadeFile) {
    Message m = ReadMsgBytes(HandMadeFile().bytes);
    EXPECT_EQ(m.props.Size(), 1u);
    EXPECT_EQ(m.props.GetInt(PID_IMPORTANCE), 2);
}

struct BadInput {
    const char* name;
    std::function<void(HandMadeFile&)> damage;
    int32_t hr;
    const char* text;
};

TEST(MsgReader, FailsCleanlyOnDamagedFiles) {
    const BadInput cases[] = {
        {"not a compound file", [](HandMadeFile& f) { f.bytes.assign({'h', 'e', 'l', 'l', 'o'}); }, MAPI_E_CORRUPT_DATA, "not a compound file"},
        {"empty", [](HandMadeFile& f) { f.bytes.clear(); }, MAPI_E_CORRUPT_DATA, "not a compound file"},
        {"wrong signature", [](HandMadeFile& f) { f.bytes[3] = 0; }, MAPI_E_CORRUPT_DATA, "not a compound file"},
        {"header only", [](HandMadeFile& f) { f.bytes.resize(512); }, MAPI_E_CORRUPT_DATA, "truncated"},
        {"truncated stream", [](HandMadeFile& f) { f.bytes.resize(512 * 9); }, MAPI_E_CORRUPT_DATA, "truncated"},
        {"stream chain loops", [](HandMadeFile& f) { f.SetFat(5, 3); }, MAPI_E_CORRUPT_DATA, "sector chain loops"},
        {"directory chain loops", [](HandMadeFile& f) { f.SetFat(1, 1); }, MAPI_E_CORRUPT_DATA, "sector chain loops"},
        {"chain leaves the table", [](HandMadeFile& f) { f.SetFat(4, 5000); }, MAPI_E_CORRUPT_DATA, "broken sector chain"},
        {"chain ends early", [](HandMadeFile& f) { f.SetFat(4, 0xFFFFFFFE); }, MAPI_E_CORRUPT_DATA, "shorter than its recorded size"},
        {"absurd stream size", [](HandMadeFile& f) { f.Put32(HandMadeFile::Dir(1) + 0x78, 0xFFFFFFF0); }, MAPI_E_CORRUPT_DATA, "more bytes than the whole file"},
        {"absurd FAT size", [](HandMadeFile& f) { f.Put32(0x2C, 0x40000000); }, MAPI_E_CORRUPT_DATA, "more sectors than the file"},
        {"FAT sector outside the file", [](HandMadeFile& f) { f.Put32(0x2C, 3); }, MAPI_E_CORRUPT_DATA, "outside the file"},
        {"bad sector size", [](HandMadeFile& f) { f.Put16(0x1E, 30); }, MAPI_E_CORRUPT_DATA, "sector size"},
        {"no root entry", [](HandMadeFile& f) { f.bytes[HandMadeFile::Dir(0) + 0x42] = 1; }, MAPI_E_CORRUPT_DATA, "no root entry"},
        {"missing property stream", [](HandMadeFile& f) { f.Put16(HandMadeFile::Dir(1), 'X'); }, MAPI_E_NOT_FOUND, "missing property stream"},
        {"directory tree cycle", [](HandMadeFile& f) { f.Put32(HandMadeFile::Dir(1) + 0x44, 1), f.Put32(HandMadeFile::Dir(1) + 0x48, 0); },
         0, nullptr},
    };
    for (const auto& c : cases) {
        HandMadeFile file;
        c.damage(file);
        try {
            Message m = ReadMsgBytes(file.bytes);
            EXPECT_EQ(c.hr, 0) << c.name << ": read without an error";
        } catch (const MapiError& e) {
            EXPECT_EQ(e.hr(), c.hr) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.text ? c.text : "?"), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(MsgReader, ReportsFilesThatCannotBeOpened) {
    const struct {
        std::string path;
        int32_t hr;
    } cases[] = {{"/nonexistent/dir/file.msg", MAPI_E_NOT_FOUND}, {"/", MAPI_E_NO_ACCESS}};
    for (const auto& c : cases) {
        try {
            ReadMsgFile(c.path);
            ADD_FAILURE() << c.path;
        } catch (const MapiError& e) {
            EXPECT_EQ(e.hr(), c.hr) << c.path;
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace mapi
