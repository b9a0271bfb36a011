// Files the engine writes, read by the independent readers readpst (pst-utils) and pffexport
// (pff-tools): every folder, every message with subject, body, recipients and attachment bytes.
#include <gtest/gtest.h>

#include <filesystem>

#include "CodePage.h"
#include "PstTestSupport.h"

using namespace mapi;
using namespace pst_test;
namespace fs = std::filesystem;

namespace {

struct Written {
    std::string path;
    std::vector<Message> messages;
};

class PstReaders : public ::testing::TestWithParam<bool> {
protected:
    // Inbox with 12 messages, "Projects\Archive" with 3, "Deleted Items" with 1.
    Written WriteStore() {
        Written w{dir.Path("readers.pst"), {}};
        auto store = CreatePstStore(w.path, GetParam(), u"Reader Check", u"", {});
        NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
        PropertyBag props;
        props.Set(PID_DISPLAY_NAME, Text(u"Projects"));
        NodeId projects = store->CreateFolder(store->IpmSubtree(), props);
        props.Set(PID_DISPLAY_NAME, Text(u"Archive"));
        NodeId archive = store->CreateFolder(projects, props);
        for (int i = 0; i < 16; ++i) {
            Message m = SampleMessage(i, 60, i == 0 ? 100000 : 300 + size_t(i));
            if (i == 0) m.props.Set(PID_SUBJECT, Text(u"Gr\u00fc\u00dfe aus K\u00f6ln"));
            NodeId folder = i < 12 ? inbox : i < 15 ? archive : *store->DefaultFolder(DEFAULT_FOLDER_DELETED_ITEMS);
            store->CreateMessage(folder, m);
            w.messages.push_back(m);
        }
        store->Close();
        return w;
    }
    ScratchDir dir;
};

std::string AllFiles(const fs::path& root, const std::string& nameFilter = "") {
    std::string all;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().filename().string().find(nameFilter) != std::string::npos) all += ReadFile(e.path().string());
    return all;
}

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) out.push_back(char(c));
        else if (c < 0x800) out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    }
    return out;
}

TEST_P(PstReaders, ReadpstReadsEveryFolderAndMessage) {
    Written w = WriteStore();
    std::string out = dir.Path("readpst");
    fs::create_directories(out);
    int status = -1;
    // One job: readpst's parallel folder jobs sometimes lose attachment files of each other.
    std::string log = RunCommand("readpst -j 1 -D -S -o '" + out + "' '" + w.path + "'", &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    EXPECT_EQ(log.find("arning"), std::string::npos) << log;
    fs::path top = fs::path(out) / "Reader Check";
    ASSERT_TRUE(fs::is_directory(top / "Inbox")) << log;
    ASSERT_TRUE(fs::is_directory(top / "Projects" / "Archive")) << log;
    ASSERT_TRUE(fs::is_directory(top / "Deleted Items")) << log;
    std::string all = AllFiles(top);
    for (size_t i = 1; i < w.messages.size(); ++i) {
        EXPECT_NE(all.find("Subject: Subject " + std::to_string(i) + "\n"), std::string::npos) << i;
        EXPECT_NE(all.find(Utf8(w.messages[i].Text(PID_BODY))), std::string::npos) << i;
    }
    EXPECT_NE(all.find("To: Bob Receiver"), std::string::npos);
    EXPECT_NE(all.find("Carol Copy"), std::string::npos);
    EXPECT_NE(all.find("alice@example.com"), std::string::npos);
    // Attachments are written beside each message under their file names.
    for (size_t i = 0; i < w.messages.size(); ++i) {
        Bytes data = w.messages[i].attachments[0].props.GetBinary(PID_ATTACH_DATA_BIN);
        std::string expected(data.begin(), data.end());
        bool found = false;
        for (auto& e : fs::recursive_directory_iterator(top))
            if (e.path().filename().string().find("data" + std::to_string(i) + ".bin") != std::string::npos)
                found |= ReadFile(e.path().string()) == expected;
        EXPECT_TRUE(found) << "attachment of message " << i;
    }
    EXPECT_EQ(fs::file_size(w.path) % 512, 0u);
}

TEST_P(PstReaders, PffexportReadsEveryFolderAndMessage) {
    Written w = WriteStore();
    std::string target = dir.Path("pff");
    int status = -1;
    std::string info = RunCommand("pffinfo '" + w.path + "'", &status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_NE(info.find(GetParam() ? "64-bit" : "32-bit"), std::string::npos) << info;
    std::string log = RunCommand("pffexport -q -t '" + target + "' '" + w.path + "'", &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("nable"), std::string::npos) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    fs::path top = fs::path(target + ".export") / "Reader Check";
    ASSERT_TRUE(fs::is_directory(top / "Inbox")) << log;
    ASSERT_TRUE(fs::is_directory(top / "Projects" / "Archive"));
    ASSERT_TRUE(fs::is_directory(top / "Deleted Items"));
    size_t messages = 0;
    for (auto& e : fs::recursive_directory_iterator(top))
        if (e.is_directory() && e.path().filename().string().rfind("Message", 0) == 0) ++messages;
    EXPECT_EQ(messages, w.messages.size());
    std::string headers = AllFiles(top, "OutlookHeaders.txt");
    std::string bodies = AllFiles(top, "Message.txt");
    std::string recipients = AllFiles(top, "Recipients.txt");
    EXPECT_NE(headers.find(Utf8(u"Gr\u00fc\u00dfe aus K\u00f6ln")), std::string::npos) << headers.substr(0, 2000);
    for (size_t i = 1; i < w.messages.size(); ++i) {
        EXPECT_NE(headers.find("Subject " + std::to_string(i) + "\n"), std::string::npos) << i;
        EXPECT_NE(bodies.find(Utf8(w.messages[i].Text(PID_BODY))), std::string::npos) << i;
    }
    EXPECT_NE(recipients.find("carol@example.com"), std::string::npos);
    std::string attachments = AllFiles(top, ".bin");
    for (auto& m : w.messages) {
        Bytes data = m.attachments[0].props.GetBinary(PID_ATTACH_DATA_BIN);
        EXPECT_NE(attachments.find(std::string(data.begin(), data.end())), std::string::npos);
    }
}

// A table whose heap has hundreds of pages lists them in several short inner blocks under one
// top block: our reader, readpst and pffexport read every row of it.
TEST_P(PstReaders, TablesWithManyHeapPagesReadInEveryReader) {
    std::string path = dir.Path("wide.pst");
    Message m = SampleMessage(1);
    m.recipients.clear();
    std::vector<std::string> names;
    for (int r = 0; r < 300; ++r) {
        names.push_back("Recipient " + std::to_string(r) + " " + std::string(990, char('a' + r % 26)));
        Recipient rec;
        rec.props.Set(PID_DISPLAY_NAME, Text(std::u16string(names.back().begin(), names.back().end())));
        rec.props.Set(PID_EMAIL_ADDRESS, Text(u"r" + std::u16string(1, char16_t(u'a' + r % 26)) + u"@example.com"));
        rec.props.Set(PID_ADDRTYPE, Text(u"SMTP"));
        rec.props.Set(PID_RECIPIENT_TYPE, PropValue::Int32(MAPI_TO));
        m.recipients.push_back(rec);
    }
    NodeId id;
    {
        auto store = CreatePstStore(path, GetParam(), u"Reader Check", u"", {});
        id = store->CreateMessage(*store->DefaultFolder(DEFAULT_FOLDER_INBOX), m);
        store->Close();
    }
    EXPECT_EQ(CheckProblems(path), "");
    Message back = OpenPstStore(path, {})->LoadMessage(id);
    ASSERT_EQ(back.recipients.size(), names.size());
    for (size_t r = 0; r < names.size(); ++r) EXPECT_EQ(Utf8(back.recipients[r].props.GetText(PID_DISPLAY_NAME)), names[r]);
    int status = -1;
    std::string out = dir.Path("readpst");
    fs::create_directories(out);
    std::string log = RunCommand("readpst -j 1 -S -o '" + out + "' '" + path + "'", &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    std::string target = dir.Path("pff");
    log = RunCommand("pffexport -q -t '" + target + "' '" + path + "'", &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    std::string recipients = AllFiles(fs::path(target + ".export"), "Recipients.txt");
    for (auto& name : names) EXPECT_NE(recipients.find(name), std::string::npos) << name.substr(0, 14);
}

INSTANTIATE_TEST_SUITE_P(Forms, PstReaders, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unicode" : "Ansi"; });

}  // namespace

namespace {
std::string Base64Of(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// An ANSI store keeps 8-bit texts in the message's code page and records that code page, so that
// readpst reads Cyrillic and Chinese messages whose Internet code page still says UTF-8: their
// subjects come out as UTF-8, their bodies labelled with the code page they are in.
TEST(PstReadersAnsi, ReadpstReadsTextsInTheRecordedCodePage) {
    ScratchDir dir;
    const std::string path = dir.Path("ansi.pst");
    auto store = CreatePstStore(path, false, u"Code Pages", u"", {});
    NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
    const struct {
        uint32_t locale, codepage;
        const char* charset;
        std::u16string subject, body;
    } cases[] = {
        {0x0419, 1251, "windows-1251", u"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440",
         u"\u0422\u0435\u043a\u0441\u0442 \u043f\u0438\u0441\u044c\u043c\u0430"},
        {0x0404, 950, "big5", u"\u4f60\u597d\u4e16\u754c", u"\u90f5\u4ef6\u5167\u5bb9"},
    };
    for (const auto& c : cases) {
        Message m = SampleMessage(0, 10, 10);
        m.props.Set(PID_SUBJECT, Text(c.subject));
        m.props.Set(PID_BODY, Text(c.body));
        m.props.Set(PID_MESSAGE_LOCALE_ID, PropValue::Int32(int32_t(c.locale)));
        m.props.Set(PID_INTERNET_CPID, PropValue::Int32(65001));
        store->CreateMessage(inbox, m);
    }
    store->Close();
    const std::string out = dir.Path("readpst");
    fs::create_directories(out);
    int status = -1;
    const std::string log = RunCommand("readpst -j 1 -D -S -o '" + out + "' '" + path + "'", &status);
    ASSERT_EQ(status, 0) << log;
    const std::string all = AllFiles(out);
    for (const auto& c : cases) {
        EXPECT_NE(all.find("Subject: =?utf-8?B?" + Base64Of(Utf8(c.subject)) + "?="), std::string::npos) << c.charset;
        EXPECT_NE(all.find(std::string("charset=\"") + c.charset + "\"\n\n" + EncodeCodePage(c.body, c.codepage)),
                  std::string::npos)
            << c.charset;
    }
}
}  // namespace
