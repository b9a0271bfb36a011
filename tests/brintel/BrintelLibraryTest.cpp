// Loads libBrintel.so with dlopen, as a 64-bit caller does, and drives its five exports. Each test
// loads the library afresh with a settings file of its own for the automation library.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Brintel.h"
#ifdef BRINTEL_TEST_WITH_PST_ENGINE
#include "PstStore.h"
#endif

namespace fs = std::filesystem;

namespace {
const std::u16string kAdvice =
    u".\n\r\n\rSeems like Outlook is not installed in your system before installing Drevik Software."
    u"\n\rPlease install any version of Outlook 32 or 64 bit."
    u"\n\r\n\rIn case if Outlook is installed after Drevik Software installation, please reinstall Drevik Software."
    u"\n\rIn case if you still face any problem, please contact support@drevik.example.";
const std::u16string kCheckFailure = u"Class not registered. Please verify Outlook installed or not" + kAdvice;
const std::u16string kOpenFailure = u"Class not registered. " + kAdvice.substr(1);
const std::string kOldContent = "not a PST file, just what was here before";

// The library sits beside the test program, as it sits beside any caller.
std::string LibraryPath() { return (fs::read_symlink("/proc/self/exe").parent_path() / "libBrintel.so").string(); }

bool IsLibraryLoaded() {
    void* handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::u16string U16(const fs::path& path) { return path.u16string(); }

class BrintelLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "brintel-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        UseSettings("[library]\ninstalled = yes\n");
    }

    void TearDown() override {
        Unload();
        EXPECT_FALSE(IsLibraryLoaded()) << "unloading left the library's state in place";
        unsetenv("DREVIK_MAPI_SETTINGS");
        fs::remove_all(folder_);
    }

    // The automation library reads its settings file each time a session object is created.
    void UseSettings(const std::string& text) {
        WriteFile(folder_ / "mapi.ini", text);
        setenv("DREVIK_MAPI_SETTINGS", (folder_ / "mapi.ini").c_str(), 1);
    }

    brintel::Library& Load() {
        Unload();  // first, so that the library starts afresh
        library_ = std::make_unique<brintel::Library>(LibraryPath().c_str());
        EXPECT_TRUE(library_->IsLoaded()) << library_->LoadError();
        return *library_;
    }

    void Unload() { library_.reset(); }

    fs::path folder_;
    std::unique_ptr<brintel::Library> library_;
};

// The file format version in a PST header: below 23 for the ANSI form, 23 and above for Unicode.
bool HasUnicodeHeader(const std::string& content) {
    return content.size() >= 12 && (uint8_t(content[10]) | uint8_t(content[11]) << 8) >= 23;
}

// A new, sound PST file of the given form with the display name "Temp PST" and no password, in
// place of what was at the path before.
void ExpectNewTempPst(const fs::path& path, bool unicode = true) {
    ASSERT_TRUE(fs::exists(path));
    const std::string content = ReadFile(path);
    EXPECT_NE(content, kOldContent);
    EXPECT_EQ(content.substr(0, 4), "!BDN");
    EXPECT_EQ(HasUnicodeHeader(content), unicode);
#ifdef BRINTEL_TEST_WITH_PST_ENGINE
    EXPECT_EQ(mapi::CheckPstFile(path.string()), std::vector<std::string>());
    std::unique_ptr<mapi::StoreBackend> store = mapi::OpenPstStore(path.string(), {});
    EXPECT_EQ(store->IsUnicode(), unicode);
    const mapi::PropertyBag props = store->StoreProperties();
    EXPECT_EQ(props.GetText(mapi::PID_DISPLAY_NAME), u"Temp PST");
    EXPECT_EQ(props.GetInt(mapi::PID_STORE_PASSWORD_CRC), 0);
    store->Close();
#endif
}

#ifndef BRINTEL_TEST_WITH_AUTOMATION
#define REQUIRE_AUTOMATION() GTEST_SKIP() << "built without the automation library"
#else
#define REQUIRE_AUTOMATION() (void)0
#endif

TEST_F(BrintelLibraryTest, GetErrorRightAfterLoadingAndAgainGivesSuccess) {
    brintel::Library& lib = Load();
    EXPECT_EQ(lib.GetError(), u"Success");
    EXPECT_EQ(lib.GetError(), u"Success");
    EXPECT_EQ(lib.GetPSTError(), u"Success");
}

TEST_F(BrintelLibraryTest, EmptyOrNullPathFailsAndLeavesNoError) {
    brintel::Library& lib = Load();
    EXPECT_FALSE(lib.OpenPSTSession(u""));
    EXPECT_EQ(lib.GetError(), u"Success");
    EXPECT_EQ(lib.RawOpenPSTSession()(nullptr), 0);
    EXPECT_EQ(lib.GetPSTError(), u"Success");
}

TEST_F(BrintelLibraryTest, CheckFailsWhenTheLibraryIsNotInstalled) {
    UseSettings("[library]\ninstalled = no\n");
    brintel::Library& lib = Load();
    EXPECT_FALSE(lib.Brintel());
    EXPECT_EQ(lib.GetError(), kCheckFailure);
    EXPECT_EQ(lib.GetError(), u"Success");
}

TEST_F(BrintelLibraryTest, OpenFailsWhenTheLibraryIsNotInstalledAndKeepsTheFile) {
    UseSettings("[library]\ninstalled = no\n");
    const fs::path pst = folder_ / "session.pst";
    WriteFile(pst, kOldContent);
    brintel::Library& lib = Load();
    EXPECT_FALSE(lib.OpenPSTSession(U16(pst)));
    EXPECT_EQ(lib.GetPSTError(), kOpenFailure);
    EXPECT_EQ(lib.GetPSTError(), u"Success");
    EXPECT_EQ(ReadFile(pst), kOldContent);
}

TEST_F(BrintelLibraryTest, LengthQueryReadsNothingAndACutReadStillClears) {
    UseSettings("[library]\ninstalled = no\n");
    brintel::Library& lib = Load();
    ASSERT_FALSE(lib.Brintel());
    GetErrorFunction read = lib.RawGetError();

    EXPECT_EQ(read(nullptr, 0), kCheckFailure.size());
    char16_t untouched[4] = {u'x', u'x', u'x', 0};
    EXPECT_EQ(read(untouched, 0), kCheckFailure.size());
    EXPECT_EQ(std::u16string(untouched), u"xxx");

    char16_t small[10];
    EXPECT_EQ(read(small, 10), kCheckFailure.size());
    EXPECT_EQ(std::u16string(small), kCheckFailure.substr(0, 9));
    EXPECT_EQ(lib.GetError(), u"Success");

    char16_t exact[8];
    EXPECT_EQ(read(exact, 8), 7u);
    EXPECT_EQ(std::u16string(exact), u"Success");
}

TEST_F(BrintelLibraryTest, ACutReadNeverSplitsASurrogatePair) {
    REQUIRE_AUTOMATION();
    brintel::Library& lib = Load();
    const fs::path missing = folder_ / "missing" / u"\U0001F600.pst";
    ASSERT_FALSE(lib.OpenPSTSession(U16(missing)));
    const std::u16string full = lib.GetError();
    const size_t high = full.find(u'\xD83D');
    ASSERT_NE(high, std::u16string::npos) << "the failure text is expected to name the path";

    lib.ClosePSTSession();
    ASSERT_FALSE(lib.OpenPSTSession(U16(missing)));
    std::vector<char16_t> buffer(high + 2);  // room for the text up to and including the high half
    EXPECT_EQ(lib.RawGetError()(buffer.data(), buffer.size()), full.size());
    EXPECT_EQ(std::u16string(buffer.data()), full.substr(0, high));
}

TEST_F(BrintelLibraryTest, CheckSucceedsWhenTheLibraryIsInstalled) {
    REQUIRE_AUTOMATION();
    brintel::Library& lib = Load();
    EXPECT_TRUE(lib.Brintel());
    EXPECT_EQ(lib.GetError(), u"Success");
}

TEST_F(BrintelLibraryTest, OpenReplacesAnExistingFileWithANewPst) {
    REQUIRE_AUTOMATION();
    const fs::path pst = folder_ / "session.pst";
    WriteFile(pst, kOldContent);
    brintel::Library& lib = Load();
    EXPECT_TRUE(lib.OpenPSTSession(U16(pst)));
    EXPECT_EQ(lib.GetError(), u"Success");
    lib.ClosePSTSession();
    ExpectNewTempPst(pst);
}

TEST_F(BrintelLibraryTest, ReportedMajorVersionChoosesUnicodeOrAnsi) {
    REQUIRE_AUTOMATION();
    const struct {
        const char* version;
        bool unicode;
    } cases[] = {{"16.0.0.0", true}, {"11.0", true}, {" 12.5", true}, {"10.0", false}, {"6.3.0.1", false},
                 {"16", false}, {".16", false}, {"x11.0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        UseSettings(std::string("[library]\nversion = ") + c.version + "\n");
        const fs::path pst = folder_ / "session.pst";
        brintel::Library& lib = Load();
        ASSERT_TRUE(lib.OpenPSTSession(U16(pst)));
        lib.ClosePSTSession();
        ExpectNewTempPst(pst, c.unicode);
    }
}

TEST_F(BrintelLibraryTest, HalfOpenSessionAnswersTrueWithoutOpeningAnything) {
    REQUIRE_AUTOMATION();
    brintel::Library& lib = Load();
    EXPECT_FALSE(lib.OpenPSTSession(U16(folder_ / "missing" / "session.pst")));
    EXPECT_NE(lib.GetError(), u"Success");

    const fs::path pst = folder_ / "session.pst";
    WriteFile(pst, kOldContent);
    EXPECT_TRUE(lib.OpenPSTSession(U16(pst)));
    EXPECT_EQ(lib.GetError(), u"Success");
    EXPECT_EQ(ReadFile(pst), kOldContent);

    lib.ClosePSTSession();
    EXPECT_TRUE(lib.OpenPSTSession(U16(pst)));
    lib.ClosePSTSession();
    ExpectNewTempPst(pst);
}

TEST_F(BrintelLibraryTest, OpenSessionAnswersTrueAgainWithoutTouchingTheFile) {
    REQUIRE_AUTOMATION();
    const fs::path pst = folder_ / "session.pst";
    brintel::Library& lib = Load();
    ASSERT_TRUE(lib.OpenPSTSession(U16(pst)));
    const fs::path other = folder_ / "other.pst";
    WriteFile(other, kOldContent);
    EXPECT_TRUE(lib.OpenPSTSession(U16(other)));
    EXPECT_EQ(ReadFile(other), kOldContent);
}

TEST_F(BrintelLibraryTest, UnloadingClosesTheSessionAndReloadingStartsAfresh) {
    REQUIRE_AUTOMATION();
    const fs::path first = folder_ / "first.pst";
    ASSERT_TRUE(Load().OpenPSTSession(U16(first)));
    Unload();
    ExpectNewTempPst(first);

    const fs::path second = folder_ / "second.pst";
    WriteFile(second, kOldContent);
    brintel::Library& lib = Load();
    EXPECT_EQ(lib.GetError(), u"Success");
    EXPECT_TRUE(lib.OpenPSTSession(U16(second)));
    lib.ClosePSTSession();
    ExpectNewTempPst(second);
}

}  // namespace
