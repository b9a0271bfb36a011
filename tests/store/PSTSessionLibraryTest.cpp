// The PST session over the real automation library and PST engine: files on disk, corpus messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "AutomationClasses.h"
#include "PSTSession.h"
#include "TempFolder.h"

namespace {
const std::string kCorpus = DP_CORPUS_DIR;

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The PST form of a file by its header: "unicode", "ansi", or what else it is.
std::string PstForm(const std::string& path) {
    std::string bytes = ReadBytes(path);
    if (bytes.size() < 12 || bytes.compare(0, 4, "!BDN") != 0) return "not a PST";
    int version = uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8;
    return version == 23 ? "unicode" : version == 14 || version == 15 ? "ansi" : "version " + std::to_string(version);
}

class PSTSessionLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mapi::RegisterAutomationClasses(); }
    void SetUp() override { UseVersion("16.0.0.0"); }
    void TearDown() override { unsetenv("DREVIK_MAPI_SETTINGS"); }

    // The library's settings for the sessions created from now on.
    void UseVersion(const std::string& version) {
        std::ofstream(folder.Path("mapi.ini")) << "[library]\nversion = " << version << "\n";
        setenv("DREVIK_MAPI_SETTINGS", folder.Path("mapi.ini").c_str(), 1);
    }
    CString PathText(const std::string& name) const { return CString(folder.Path(name)); }

    TempFolder folder;
    CPSTSession session;
};

TEST_F(PSTSessionLibraryTest, TheScratchPstIsMadeAnewInTheFormOfTheVersion) {
    std::ofstream(folder.Path("t.pst")) << "not a PST at all";
    CString error;
    ASSERT_TRUE(session.OpenTempPST(PathText("t.pst"), error)) << error.ToUtf8();
    EXPECT_EQ(session.GetMajorVersion(), 16);
    EXPECT_EQ(PstForm(folder.Path("t.pst")), "unicode");

    UseVersion("10.0");
    CPSTSession ansi;
    ASSERT_TRUE(ansi.OpenTempPST(PathText("a.pst"), error)) << error.ToUtf8();
    EXPECT_EQ(PstForm(folder.Path("a.pst")), "ansi");
}

TEST_F(PSTSessionLibraryTest, TargetPstAskedForUnicodeWithVersion10IsAnsiAndOpensAgain) {
    UseVersion("10.0");
    CString error;
    ASSERT_TRUE(session.OpenTargetPST(PathText("out.pst"), u"Archive", error, 0, TRUE, u"")) << error.ToUtf8();
    EXPECT_EQ(PstForm(folder.Path("out.pst")), "ansi");
    EXPECT_EQ(session.GetDisplayName(), u"Archive");
    session.Close();

    UseVersion("16.0.0.0");
    ASSERT_TRUE(session.OpenTargetPST(PathText("out.pst"), u"Other", error, 0, TRUE, u"")) << error.ToUtf8();
    EXPECT_EQ(session.GetDisplayName(), u"Archive");  // the existing store keeps its name and form
    EXPECT_EQ(PstForm(folder.Path("out.pst")), "ansi");
}

TEST_F(PSTSessionLibraryTest, MissingLibraryGivesTheAdviceText) {
    std::ofstream(folder.Path("mapi.ini")) << "[library]\ninstalled = no\n";
    CString error;
    EXPECT_FALSE(session.OpenTempPST(PathText("t.pst"), error));
    EXPECT_GE(error.Find(u"Seems like Outlook is not installed"), 0) << error.ToUtf8();
    EXPECT_FALSE(std::filesystem::exists(folder.Path("t.pst")));
}

class PSTSessionCorpusTest : public PSTSessionLibraryTest {
protected:
    void SetUp() override {
        PSTSessionLibraryTest::SetUp();
        CString error;
        ASSERT_TRUE(session.OpenTempPST(PathText("t.pst"), error)) << error.ToUtf8();
    }
    static CString Corpus(const std::string& relative) { return CString(kCorpus + "/" + relative); }
};

TEST_F(PSTSessionCorpusTest, ConvertMsgToHtmlWritesTheBodyAsUtf16WithoutByteOrderMark) {
    CString error;
    ASSERT_TRUE(session.ConvertMsgToHtml(Corpus("apache-poi/outlook_30_msg.msg"), PathText("p.html"), error));
    std::string bytes = ReadBytes(folder.Path("p.html"));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_NE(bytes.substr(0, 2), std::string("\xFF\xFE"));
    ASSERT_EQ(bytes.size() % 2, 0u);
    std::u16string text;
    for (size_t i = 0; i < bytes.size(); i += 2) text.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    EXPECT_EQ(text.rfind(u"<!DOCTYPE HTML", 0), 0u);
    EXPECT_NE(text.find(u"I am shutting down the IN-SPIRE servers now for 30ish minutes."), std::u16string::npos);
}

TEST_F(PSTSessionCorpusTest, DamagedMessagesFailWithATextAndWriteNothing) {
    CString error;
    CString damaged = Corpus("apache-poi/unknown_properties.msg");
    EXPECT_FALSE(session.ConvertMsgToHtml(damaged, PathText("d.html"), error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(folder.Path("d.html")));
    COleDispatchDriver item;
    EXPECT_FALSE(session.LoadMsgItem(damaged, item));
    error.Empty();
    EXPECT_FALSE(session.ConvertMsgToEml(damaged, PathText("d.eml"), error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(folder.Path("d.eml")));
}

TEST_F(PSTSessionCorpusTest, ConvertMsgToEmlWritesAMimeMessage) {
    CString error;
    ASSERT_TRUE(session.ConvertMsgToEml(Corpus("hiraoka-msgreader/sent2.msg"), PathText("s.eml"), error))
        << error.ToUtf8();
    std::string eml = ReadBytes(folder.Path("s.eml"));
    EXPECT_NE(eml.find("Subject: Sending test"), std::string::npos);
    EXPECT_NE(eml.find("<OS3P286MB0565639EF64566509A9EE31281CC9@"), std::string::npos);
}

TEST_F(PSTSessionCorpusTest, ConvertMsgToEmlThatCannotBeSavedReportsTheFailure) {
    CString error;
    EXPECT_FALSE(session.ConvertMsgToEml(Corpus("hiraoka-msgreader/sent2.msg"), PathText("missing/s.eml"), error));
    EXPECT_FALSE(error.IsEmpty());
    // The session goes on working afterwards.
    EXPECT_TRUE(session.ConvertMsgToEml(Corpus("hiraoka-msgreader/sent2.msg"), PathText("s.eml"), error));
}
}  // namespace
