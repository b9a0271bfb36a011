// Messages, folders and named properties written by the engine read back unchanged, in both forms.
#include <gtest/gtest.h>

#include <random>

#include "MessageNodes.h"
#include "PstTestSupport.h"

using namespace mapi;
using namespace pst_test;

namespace {

Bytes Le(uint64_t v, size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
}

PropValue Multi(PropType type, std::vector<Bytes> values) {
    PropValue v;
    v.type = type | MV_FLAG;
    v.values = std::move(values);
    return v;
}

// One property of every type the engine stores, plus values large enough for sub-nodes and
// data trees of inner blocks.
Message EveryTypeMessage() {
    Message m = SampleMessage(7, 300000, 0);  // a body of 600 KB needs an inner block
    m.props.Set(0x6001, PropValue::Int16(-12));
    m.props.Set(0x6002, PropValue::Int32(-123456));
    m.props.Set(0x6003, PropValue::OfType(PT_FLOAT, Le(0x40490FDB, 4)));
    m.props.Set(0x6004, PropValue::Double(2.5));
    m.props.Set(0x6005, PropValue::OfType(PT_CURRENCY, Le(123456789, 8)));
    m.props.Set(0x6006, PropValue::OfType(PT_APPTIME, Le(0x40E5F00000000000ull, 8)));
    m.props.Set(0x6007, PropValue::OfType(PT_ERROR, Le(0x8004010F, 4)));
    m.props.Set(0x6008, PropValue::Bool(true));
    m.props.Set(0x6009, PropValue::Int64(-5));
    m.props.Set(0x600A, PropValue::String8("eight-bit text"));
    m.props.Set(0x600B, PropValue::SysTime(0x01D9000000000000ull));
    m.props.Set(0x600C, PropValue::OfType(PT_CLSID, Bytes(16, 0xAB)));
    m.props.Set(0x600D, PropValue::Binary(Bytes{1, 2, 3}));
    m.props.Set(0x600E, PropValue::Binary(Bytes(50000, 0x5A)));  // larger than a heap item
    m.props.Set(0x600F, PropValue::Unicode(u""));
    m.props.Set(0x6010, Multi(PT_SHORT, {Le(1, 2), Le(2, 2)}));
    m.props.Set(0x6011, Multi(PT_LONG, {Le(7, 4), Le(8, 4), Le(9, 4)}));
    m.props.Set(0x6012, Multi(PT_I8, {Le(1ull << 40, 8)}));
    m.props.Set(0x6013, Multi(PT_UNICODE, {Utf16ToBytesLE(u"one"), Utf16ToBytesLE(u"two"), {}}));
    m.props.Set(0x6014, Multi(PT_BINARY, {Bytes{9, 9}, Bytes(5000, 1)}));
    m.props.Set(0x6015, Multi(PT_CLSID, {Bytes(16, 1), Bytes(16, 2)}));
    m.props.Set(0x6016, Multi(PT_SYSTIME, {Le(1, 8), Le(2, 8)}));
    m.props.Set(0x6017, Multi(PT_STRING8, {Bytes{'a'}, Bytes{'b', 'c'}}));
    m.props.Set(0x6018, PropValue::Unicode(u"Gr\u00fc\u00dfe \u20ac"));
    // Named properties in the message's own id space.
    NamedProp byNumber{PSETID_Common, false, 0x8580, u""};
    NamedProp byName{PS_PUBLIC_STRINGS, true, 0, u"X-Custom-Header"};
    m.names = {byNumber, byName};
    m.props.Set(0x8000, PropValue::Int32(42));
    m.props.Set(0x8001, PropValue::Unicode(u"named value"));
    // Attachments: by value (large), embedded message with its own recipient and attachment, OLE.
    m.attachments.push_back(SampleMessage(1, 10, 9 * 1024 * 1024).attachments[0]);  // needs an XXBLOCK in the Unicode form
    Attachment embedded;
    embedded.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_EMBEDDED_MSG));
    embedded.props.Set(PID_DISPLAY_NAME, PropValue::Unicode(u"Forwarded"));
    embedded.embedded = std::make_unique<Message>(SampleMessage(2, 100, 3000));
    Attachment nested;
    nested.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_EMBEDDED_MSG));
    nested.embedded = std::make_unique<Message>(SampleMessage(3, 20, 10));
    embedded.embedded->attachments.push_back(std::move(nested));
    m.attachments.push_back(std::move(embedded));
    Attachment ole;
    ole.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_OLE));
    ole.props.Set(PID_ATTACH_DATA_BIN, PropValue::OfType(PT_OBJECT, Bytes(700, 0x33)));
    m.attachments.push_back(std::move(ole));
    return m;
}

class PstRoundTrip : public ::testing::TestWithParam<bool> {
protected:
    bool Unicode() const { return GetParam(); }
    ScratchDir dir;
};

// The message as the store keeps it: store-wide named ids, and 8-bit text in the ANSI form.
Message Expected(const Message& input, StoreBackend& store) {
    Message m = input;
    RemapNamedProps(m, [&](const NamedProp& n) { return store.NamedPropId(n, false); });
    pst::AddRequiredProperties(m);
    if (!store.IsUnicode()) pst::ConvertMessageToString8(m);
    return m;
}

void ExpectSameMessage(const Message& expected, Message actual) {
    actual.names.clear();
    EXPECT_EQ(expected.props.Size(), actual.props.Size());
    for (auto& [id, v] : expected.props.All()) {
        const PropValue* got = actual.props.Find(id);
        ASSERT_NE(got, nullptr) << "property " << std::hex << id;
        EXPECT_TRUE(*got == v) << "property " << std::hex << id;
    }
    EXPECT_EQ(expected.recipients, actual.recipients);
    ASSERT_EQ(expected.attachments.size(), actual.attachments.size());
    for (size_t i = 0; i < expected.attachments.size(); ++i) EXPECT_TRUE(expected.attachments[i] == actual.attachments[i]) << "attachment " << i;
}

TEST_P(PstRoundTrip, EveryPropertyTypeRecipientsAttachmentsAndNamedProperties) {
    std::string path = dir.Path("every.pst");
    Message input = EveryTypeMessage();
    NodeId id;
    Message expected;
    {
        auto store = CreatePstStore(path, Unicode(), u"Round trip", u"secret", {});
        id = store->CreateMessage(*store->DefaultFolder(DEFAULT_FOLDER_INBOX), input);
        expected = Expected(input, *store);
        ExpectSameMessage(expected, store->LoadMessage(id));
        store->Close();
    }
    EXPECT_EQ(CheckProblems(path), "");
    auto store = OpenPstStore(path, {});
    EXPECT_EQ(store->IsUnicode(), Unicode());
    Message loaded = store->LoadMessage(id);
    ExpectSameMessage(expected, loaded);
    PropId named = store->NamedPropId(input.names[1], false);
    ASSERT_NE(named, 0);
    EXPECT_GT(named, 0x8000);  // 0x8000 stays reserved
    EXPECT_EQ(loaded.names.at(named - 0x8000), input.names[1]);
    EXPECT_EQ(store->StoreProperties().GetInt(PID_STORE_PASSWORD_CRC, 0) != 0, true);
    EXPECT_EQ(store->MessageProperties(id).GetText(PID_SUBJECT), u"Subject 7");
}

TEST_P(PstRoundTrip, FolderTreeDefaultFoldersAndEntryIds) {
    std::string path = dir.Path("folders.pst");
    auto store = CreatePstStore(path, Unicode(), u"Folders", u"", {});
    NodeId ipm = store->IpmSubtree();
    EXPECT_EQ(store->FolderProperties(ipm).GetText(PID_DISPLAY_NAME), u"Folders");
    EXPECT_EQ(store->ParentFolder(ipm), store->RootFolder());
    EXPECT_EQ(store->ParentFolder(store->RootFolder()), store->RootFolder());
    NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
    NodeId deleted = *store->DefaultFolder(DEFAULT_FOLDER_DELETED_ITEMS);
    EXPECT_EQ(store->FolderProperties(inbox).GetText(PID_DISPLAY_NAME), u"Inbox");
    EXPECT_EQ(store->FolderProperties(deleted).GetText(PID_DISPLAY_NAME), u"Deleted Items");
    EXPECT_EQ(store->SubFolders(ipm), (std::vector<NodeId>{deleted, inbox}));
    EXPECT_FALSE(store->DefaultFolder(DEFAULT_FOLDER_SENT_ITEMS).has_value());

    PropertyBag props;
    props.Set(PID_DISPLAY_NAME, Text(u"Projects"));
    props.Set(PID_CONTAINER_CLASS, Text(u"IPF.Note"));
    NodeId projects = store->CreateFolder(inbox, props);
    std::vector<NodeId> children;
    for (int i = 0; i < 30; ++i) {
        props.Set(PID_DISPLAY_NAME, Text(u"Child " + std::u16string(1, char16_t(u'A' + i))));
        children.push_back(store->CreateFolder(projects, props));
    }
    EXPECT_EQ(store->SubFolders(projects), children);
    EXPECT_EQ(store->ParentFolder(children[3]), projects);
    EXPECT_EQ(store->FolderProperties(projects).GetInt(PID_SUBFOLDERS), 1);
    store->CreateMessage(children[0], SampleMessage(1));
    EXPECT_EQ(store->FolderProperties(children[0]).GetInt(PID_CONTENT_COUNT), 1);

    PropertyBag rename;
    rename.Set(PID_DISPLAY_NAME, Text(u"Renamed"));
    store->SetFolderProperties(children[1], rename);
    EXPECT_EQ(store->FolderProperties(children[1]).GetText(PID_DISPLAY_NAME), u"Renamed");

    Bytes entry = store->EntryId(children[2]);
    EXPECT_EQ(entry.size(), 24u);
    EXPECT_EQ(store->NodeFromEntryId(entry), children[2]);
    Bytes foreign = entry;
    foreign[5] ^= 1;
    EXPECT_FALSE(store->NodeFromEntryId(foreign).has_value());

    store->DeleteFolder(children[0]);
    children.erase(children.begin());
    EXPECT_EQ(store->SubFolders(projects), children);
    EXPECT_THROW(store->DeleteFolder(ipm), MapiError);
    store->Close();
    EXPECT_EQ(CheckProblems(path), "");
    auto again = OpenPstStore(path, {});
    EXPECT_EQ(again->SubFolders(projects), children);
    EXPECT_EQ(again->FolderProperties(children[0]).GetText(PID_DISPLAY_NAME), u"Renamed");
}

TEST_P(PstRoundTrip, ManyMessagesWithUpdatesAndDeletes) {
    std::string path = dir.Path("many.pst");
    std::vector<NodeId> kept;
    NodeId inbox;
    {
        auto store = CreatePstStore(path, Unicode(), u"Many", u"", {});
        inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
        std::mt19937 rng(7);
        for (int i = 0; i < 1200; ++i) {
            NodeId id = store->CreateMessage(inbox, SampleMessage(i, 20 + i % 50, i % 3 ? 0 : 200));
            kept.push_back(id);
            if (i % 5 == 4) {
                size_t victim = rng() % kept.size();
                store->DeleteMessage(kept[victim]);
                kept.erase(kept.begin() + long(victim));
            }
        }
        Message changed = SampleMessage(9999);
        changed.props.Set(PID_MESSAGE_FLAGS, PropValue::Int32(0));
        store->UpdateMessage(kept[10], changed);
        EXPECT_EQ(store->Messages(inbox), kept);
        EXPECT_EQ(store->FolderProperties(inbox).GetInt(PID_CONTENT_COUNT), int64_t(kept.size()));
        EXPECT_EQ(store->FolderProperties(inbox).GetInt(PID_CONTENT_UNREAD), 1);
        store->Close();
    }
    EXPECT_EQ(CheckProblems(path), "");
    auto store = OpenPstStore(path, {});
    EXPECT_EQ(store->Messages(inbox), kept);
    EXPECT_EQ(store->MessageProperties(kept[10]).GetText(PID_SUBJECT), u"Subject 9999");
    EXPECT_EQ(store->MessageProperties(kept.back()).GetText(PID_SUBJECT), u"Subject 1199");
}

INSTANTIATE_TEST_SUITE_P(Forms, PstRoundTrip, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unicode" : "Ansi"; });

}  // namespace
