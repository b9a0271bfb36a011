// The in-memory store through the store-backend interface.
#include <gtest/gtest.h>

#include "MemoryStore.h"

using namespace mapi;

namespace {
Message Note(const std::u16string& subject, const NamedProp& stampName, const std::u16string& stamp) {
    Message m;
    m.props.Set(PID_SUBJECT, PropValue::Unicode(subject));
    m.names.push_back(stampName);
    m.props.Set(0x8000, PropValue::Unicode(stamp));
    return m;
}

NamedProp Named(const std::u16string& name) { return NamedProp{PSETID_Common, true, 0, name}; }
}  // namespace

TEST(MemoryStoreTest, ANewStoreHasTheFoldersOfANewPst) {
    MemoryStore store(u"Archive");
    EXPECT_EQ(store.StoreProperties().GetText(PID_DISPLAY_NAME), u"Archive");
    EXPECT_EQ(store.ParentFolder(store.RootFolder()), store.RootFolder());
    EXPECT_EQ(store.ParentFolder(store.IpmSubtree()), store.RootFolder());
    EXPECT_EQ(store.FolderProperties(store.IpmSubtree()).GetText(PID_DISPLAY_NAME), u"Archive");
    for (auto [kind, name] : {std::pair{DEFAULT_FOLDER_INBOX, u"Inbox"}, std::pair{DEFAULT_FOLDER_DELETED_ITEMS, u"Deleted Items"},
                              std::pair{DEFAULT_FOLDER_SENT_ITEMS, u"Sent Items"}, std::pair{DEFAULT_FOLDER_OUTBOX, u"Outbox"}}) {
        ASSERT_TRUE(store.DefaultFolder(kind).has_value());
        EXPECT_EQ(store.FolderProperties(*store.DefaultFolder(kind)).GetText(PID_DISPLAY_NAME), name);
        EXPECT_EQ(store.ParentFolder(*store.DefaultFolder(kind)), store.IpmSubtree());
    }
    EXPECT_FALSE(store.DefaultFolder(42).has_value());
}

TEST(MemoryStoreTest, NamedPropertiesGetStoreWideIdsAndMessagesRoundTrip) {
    MemoryStore store(u"S");
    NodeId inbox = *store.DefaultFolder(DEFAULT_FOLDER_INBOX);
    PropId early = store.NamedPropId(Named(u"Other"), true);
    EXPECT_EQ(early, 0x8000);
    EXPECT_EQ(store.NamedPropId(Named(u"DrevikID"), false), 0);

    NodeId id = store.CreateMessage(inbox, Note(u"hello", Named(u"DrevikID"), u"/a.msg"));
    PropId stampId = store.NamedPropId(Named(u"DrevikID"), false);
    EXPECT_EQ(stampId, 0x8001);
    PropertyBag row = store.MessageProperties(id);
    EXPECT_EQ(row.GetText(stampId), u"/a.msg");
    EXPECT_FALSE(row.Has(0x8000));
    EXPECT_TRUE(row.Has(PID_ENTRYID));

    Message loaded = store.LoadMessage(id);
    EXPECT_EQ(loaded.names, store.NamedProps());
    EXPECT_EQ(loaded.Text(PID_SUBJECT), u"hello");
    loaded.props.Set(PID_SUBJECT, PropValue::Unicode(u"changed"));
    store.UpdateMessage(id, loaded);
    EXPECT_EQ(store.MessageProperties(id).GetText(PID_SUBJECT), u"changed");
    EXPECT_EQ(store.MessageProperties(id).GetText(stampId), u"/a.msg");
    EXPECT_EQ(store.Messages(inbox), std::vector<NodeId>{id});
    EXPECT_EQ(store.FolderProperties(inbox).GetInt(PID_CONTENT_COUNT), 1);
    store.DeleteMessage(id);
    EXPECT_TRUE(store.Messages(inbox).empty());
    EXPECT_THROW(store.LoadMessage(id), MapiError);
}

TEST(MemoryStoreTest, EntryIdsNameNodesOfThisStoreOnly) {
    MemoryStore store(u"S"), other(u"T");
    PropertyBag props;
    props.Set(PID_DISPLAY_NAME, PropValue::Unicode(u"Sub"));
    NodeId sub = store.CreateFolder(store.IpmSubtree(), props);
    Bytes entryId = store.EntryId(sub);
    EXPECT_EQ(entryId.size(), 28u);
    EXPECT_EQ(store.NodeFromEntryId(entryId), sub);
    EXPECT_FALSE(other.NodeFromEntryId(entryId).has_value());
    EXPECT_FALSE(store.NodeFromEntryId(Bytes(5, 0)).has_value());
    store.DeleteFolder(sub);
    EXPECT_FALSE(store.NodeFromEntryId(entryId).has_value());
    EXPECT_THROW(store.DeleteFolder(store.IpmSubtree()), MapiError);
}

TEST(MemoryStoreTest, ASizeLimitRefusesSavesThatPassItAndLeavesTheStoreAsItWas) {
    MemoryStore store(u"S", true, 400);
    NodeId inbox = *store.DefaultFolder(DEFAULT_FOLDER_INBOX);
    Message small;
    small.props.Set(PID_SUBJECT, PropValue::Unicode(u"s"));
    NodeId kept = store.CreateMessage(inbox, small);
    Message big;
    big.props.Set(PID_BODY, PropValue::Unicode(std::u16string(300, u'x')));
    try {
        store.CreateMessage(inbox, big);
        FAIL() << "the save passed the limit";
    } catch (const MapiError& e) {
        EXPECT_EQ(e.hr(), MAPI_E_STORE_FULL);
        EXPECT_NE(std::string(e.what()).find("0x8004060C"), std::string::npos);
    }
    EXPECT_THROW(store.UpdateMessage(kept, big), MapiError);
    EXPECT_EQ(store.Messages(inbox).size(), 1u);
    EXPECT_EQ(store.MessageProperties(kept).GetText(PID_SUBJECT), u"s");
    uint64_t used = store.UsedBytes();
    store.DeleteMessage(kept);
    EXPECT_LT(store.UsedBytes(), used);
    EXPECT_EQ(store.UsedBytes(), 0u);
}
