// The pure rules of the target folder context: path tokens, container classes, column sets and
// the rewriting of pre-scan failure texts.
#include <gtest/gtest.h>

#include "TargetFolderContext.h"

TEST(TargetFolderRulesTest, CountPathTokens) {
    struct Case { const char16_t* text; const char16_t* token; int count; };
    const Case cases[] = {
        {u"a<<QUARNELTAG>>b<<QUARNELTAG>>c<<QUARNELTAG>>", FOLDER_PATH_SEPARATOR, 3},
        {u"no separator", FOLDER_PATH_SEPARATOR, 0},
        {u"aaaa", u"aa", 2},  // non-overlapping, from the left
        {u"text", u"", 0},
        {u"", u"x", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CTargetFolderContext::CountPathTokens(c.text, c.token), c.count);
}

TEST(TargetFolderRulesTest, ContainerClassOfMessageClass) {
    struct Case { const char16_t* messageClass; const char16_t* container; };
    const Case cases[] = {
        {u"IPM.Note", u"IPF.Note"},          {u"ipm.contact", u"IPF.Contact"},
        {u"IPF.Contact", u"IPF.Contact"},    {u"IPM.Contact.Custom", u"IPF.Note"},
        {u"IPM.Activity", u"IPF.Journal"},   {u"IPM.Journal", u"IPF.Journal"},
        {u"IPM.StickyNote", u"IPF.StickyNote"}, {u"IPM.Appointment", u"IPF.Appointment"},
        {u"IPM.Task", u"IPF.Task"},          {u"", u"IPF.Note"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTargetFolderContext::GetContainerClass(c.messageClass), CString(c.container))
            << CString(c.messageClass).ToUtf8();
}

TEST(TargetFolderRulesTest, FolderColumnsFollowTheVersion) {
    auto tagsOf = [](const VARIANT& v) {
        std::vector<int32_t> tags;
        for (const VARIANT& t : v.parray->variants) tags.push_back(t.lVal);
        return tags;
    };
    EXPECT_EQ(tagsOf(CTargetFolderContext::BuildFolderColumns(16)),
              (std::vector<int32_t>{0x66700102, 0x0FFF0102, 0x3001001F, 0x3613001F, 0x360A000B, 0x36020003,
                                    0x10F4000B}));
    EXPECT_EQ(tagsOf(CTargetFolderContext::BuildFolderColumns(10)),
              (std::vector<int32_t>{0x66700102, 0x0FFF0102, 0x3001001E, 0x3613001E, 0x360A000B, 0x36020003,
                                    0x10F4000B}));
    CTargetFolderContext context;
    context.m_nMajorVersion = 16;
    EXPECT_EQ(tagsOf(context.BuildScanColumns(int32_t(0x80230000))),
              (std::vector<int32_t>{0x1035001F, int32_t(0x8023001F), 0x00390040}));
    context.m_nMajorVersion = 10;
    EXPECT_EQ(tagsOf(context.BuildScanColumns(int32_t(0x80230000))),
              (std::vector<int32_t>{0x1035001E, int32_t(0x8023001E), 0x00390040}));
}

TEST(TargetFolderRulesTest, NetworkErrorTexts) {
    const CString lead(u"Software is facing an interruption in finding folder items.\n\r");
    struct Case { const char16_t* text; bool network; bool result; const char16_t* after; };
    const Case cases[] = {
        {u"Error in GetRows: MAPI_E_NETWORK_ERROR", true, true, nullptr},
        {u"E_NETWORK_ERROR at the start only", false, false, u"E_NETWORK_ERROR at the start only"},
        {u"GetRows failed: MAPI_E_CALL_FAILED (0x80004005)", false, false, u"MAPI_E_CALL_FAILED (0x80004005)"},
        {u"something else", false, false, u"something else"},
    };
    for (const auto& c : cases) {
        bool network = false;
        CString text(c.text);
        EXPECT_EQ(CTargetFolderContext::GetNetworkErrorText(network, text), c.result) << CString(c.text).ToUtf8();
        EXPECT_EQ(network, c.network);
        if (c.network)
            EXPECT_EQ(text, lead + u"Kindly check your network connection. MAPI_E_NETWORK_ERROR");
        else if (CString(c.after).Find(CString(u"MAPI_E_")) == 0)
            EXPECT_EQ(text, lead + c.after);
        else
            EXPECT_EQ(text, CString(c.after));
    }
    bool network = true;  // once set, the flag stays set
    CString other(u"plain");
    CTargetFolderContext::GetNetworkErrorText(network, other);
    EXPECT_TRUE(network);
}

TEST(TargetFolderRulesTest, FreeRowsArrayEmptiesEveryArray) {
    VARIANT rows = MakeVariantArray({MakeVariantArray({MakeVariantI4(1)})});
    CTargetFolderContext::FreeRowsArray(rows);
    EXPECT_EQ(rows.vt, VT_EMPTY);
    VARIANT bytes = MakeVariantBytes({1, 2});
    CTargetFolderContext::FreeRowsArray(bytes);
    EXPECT_EQ(bytes.vt, VT_EMPTY);
    VARIANT number = MakeVariantI4(5);
    CTargetFolderContext::FreeRowsArray(number);
    EXPECT_EQ(number.vt, VT_I4);
}
