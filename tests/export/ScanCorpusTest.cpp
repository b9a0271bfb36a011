// Summaries and walks over real .msg files, read through the automation library: corpus messages,
// and messages written here for what the corpus lacks. Dates are local time; these run in UTC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "AutomationClasses.h"
#include "FolderScan.h"
#include "MemoryGrid.h"
#include "MessageWindow.h"
#include "MsgSummaryReader.h"
#include "MsgWriter.h"
#include "PSTSession.h"
#include "ScanMessages.h"
#include "TempFolder.h"

namespace {
namespace fs = std::filesystem;
const std::string kCorpus = DP_CORPUS_DIR;

class ScanCorpusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("TZ", "UTC", 1);
        tzset();
        mapi::RegisterAutomationClasses();
    }
    void SetUp() override {
        setenv("DREVIK_MAPI_SETTINGS", folder.Path("no-settings.ini").c_str(), 1);
        CString error;
        ASSERT_TRUE(session.OpenTempPST(CString(folder.Path("t.pst")), error)) << error.ToUtf8();
        window = CreateMessageWindow([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_MSG_ITEM_READ && wParam == MSG_ITEM_FOR_EXPORT) {
                received.push_back(*reinterpret_cast<ST_MSG_ITEM_SUMMARY*>(lParam));
            }
            return 0;
        });
    }
    void TearDown() override {
        DestroyWindow(window);
        unsetenv("DREVIK_MAPI_SETTINGS");
    }

    std::optional<ST_MSG_ITEM_SUMMARY> Read(const CString& path) {
        received.clear();
        context.hExportWnd = window;
        ReadMsgSummary(&context, path);
        context.hExportWnd = NULL_HWND;
        if (received.empty()) return std::nullopt;
        return received.front();
    }
    std::optional<CGridRow> Row(const CString& path) {
        CMemoryGrid grid(11);
        context.pItemGrid = &grid;
        ReadMsgSummary(&context, path);
        context.pItemGrid = nullptr;
        if (grid.GetRowCount() == 0) return std::nullopt;
        return grid.Rows().front();
    }
    // A .msg file written from the message.
    CString Write(const std::string& name, const mapi::Message& message) {
        mapi::Bytes bytes = mapi::test::WriteMsg(message);
        std::ofstream(folder.Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  std::streamsize(bytes.size()));
        return CString(folder.Path(name));
    }

    TempFolder folder;
    CPSTSession session;
    ST_MSG_SCAN_CONTEXT context{&session};
    HWND window = NULL_HWND;
    std::vector<ST_MSG_ITEM_SUMMARY> received;
};

struct CorpusCase {
    const char* file;
    const char16_t* subject;
    const char16_t* from;
    const char16_t* to;
    const char16_t* date;
    const char16_t* attachments;
    const char16_t* messageId;
};

class CorpusSummaryTest : public ScanCorpusTest, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(CorpusSummaryTest, ReadsWhatTheMessageHolds) {
    const CorpusCase& c = GetParam();
    auto summary = Read(CString(kCorpus + "/" + c.file));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->strSubject, c.subject);
    EXPECT_EQ(summary->strFrom, c.from);
    EXPECT_EQ(summary->strTo, c.to);
    EXPECT_EQ(summary->strDateTime, c.date);
    EXPECT_EQ(summary->strAttachments, c.attachments);
    EXPECT_EQ(summary->strMessageId, c.messageId);
    EXPECT_EQ(summary->strMessageClass, u"IPM.Note");
    EXPECT_EQ(summary->nItemType, 1);
    EXPECT_EQ(summary->strFilePath, CString(kCorpus + "/" + c.file));
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, CorpusSummaryTest,
    ::testing::Values(
        CorpusCase{"hiraoka-msgreader/sent2.msg", u"Sending test", u"UnoKenji", u"ku@digitaldolphins.jp",
                   u"08/31/2021 01:56 00", u"",
                   u"<OS3P286MB0565639EF64566509A9EE31281CC9@OS3P286MB0565.JPNP286.PROD.OUTLOOK.COM>"},
        CorpusCase{"hiraoka-msgreader/attachAndInline.msg", u"Attach and inline", u"", u"xmailuser@xmailserver.test",
                   u"07/27/2021 22:19 50", u"attach.png,image001.png", u""},
        CorpusCase{"apache-poi/attachment_test_msg.msg", u"test pi\u00e8ce jointe 1",
                   u"Nicolas1 23456 <nicolas1.23456@free.fr>", u"'nicolas1.23456@free.fr'", u"04/22/2009 14:36 00",
                   u"test-unicode.doc,pj1.txt", u""},
        // Nothing but an attachment and a date: still an item.
        CorpusCase{"hiraoka-msgreader/test2.msg", u"", u"", u"", u"03/05/2019 07:41 04", u"A.txt", u""}));

struct ClassCase {
    const char* file;
    const char16_t* messageClass;
    int itemType;
};

class CorpusClassTest : public ScanCorpusTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(CorpusClassTest, TheClassGivesTheIcon) {
    auto row = Row(CString(kCorpus + "/" + GetParam().file));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->GetCell(ITEM_COLUMN_ICON).nImage, GetParam().itemType);
    EXPECT_EQ(Read(CString(kCorpus + "/" + GetParam().file))->strMessageClass, GetParam().messageClass);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusClassTest,
                         ::testing::Values(ClassCase{"apache-poi/msgClassTask.msg", u"IPM.Task", 14},
                                           ClassCase{"apache-poi/msgClassContact.msg", u"IPM.Contact", 17},
                                           ClassCase{"apache-poi/msgClassStickyNote.msg", u"IPM.StickyNote", 11},
                                           ClassCase{"apache-poi/msgClassAppointment.msg", u"IPM.Appointment", 7},
                                           ClassCase{"apache-poi/msgClassPost.msg", u"IPM.Post", 1},
                                           ClassCase{"apache-poi/logsat.com_signatures_valid.msg",
                                                     u"IPM.Note.SMIME.MultipartSigned", 1}));

mapi::Recipient SmtpRecipient(int type, const std::u16string& email, const std::u16string& smtp) {
    mapi::Recipient r;
    r.props.Set(mapi::PID_RECIPIENT_TYPE, mapi::PropValue::Int32(type));
    r.props.Set(mapi::PID_DISPLAY_NAME, mapi::PropValue::Unicode(u"Someone"));
    r.props.Set(mapi::PID_ADDRTYPE, mapi::PropValue::Unicode(u"SMTP"));
    if (!email.empty()) r.props.Set(mapi::PID_EMAIL_ADDRESS, mapi::PropValue::Unicode(email));
    if (!smtp.empty()) r.props.Set(mapi::PID_SMTP_ADDRESS, mapi::PropValue::Unicode(smtp));
    return r;
}

mapi::Message NoteWith(const std::u16string& subject) {
    mapi::Message m;
    m.props.Set(mapi::PID_MESSAGE_CLASS, mapi::PropValue::Unicode(u"IPM.Note"));
    if (!subject.empty()) m.props.Set(mapi::PID_SUBJECT, mapi::PropValue::Unicode(subject));
    return m;
}

TEST_F(ScanCorpusTest, WithoutToTextTheToRecipientsAddressesAreJoined) {
    mapi::Message m = NoteWith(u"s");
    m.recipients = {SmtpRecipient(1, u"a@x.test", u""), SmtpRecipient(2, u"cc@x.test", u""),
                    SmtpRecipient(1, u"", u"smtp@x.test")};
    EXPECT_EQ(Read(Write("to.msg", m))->strTo, u"a@x.test; smtp@x.test");
}

TEST_F(ScanCorpusTest, TheDateTextHasABlankBeforeTheSeconds) {
    mapi::Message m = NoteWith(u"s");
    uint64_t delivered = COleDateTime(2021, 3, 5, 14, 7, 9).ToFileTime();
    m.props.Set(mapi::PID_MESSAGE_DELIVERY_TIME, mapi::PropValue::SysTime(delivered));
    auto summary = Read(Write("date.msg", m));
    EXPECT_EQ(summary->strDateTime, u"03/05/2021 14:07 09");
    EXPECT_TRUE(summary->bHasDate);

    m.props.Set(mapi::PID_MESSAGE_DELIVERY_TIME, mapi::PropValue::SysTime(COleDateTime(1900, 6, 1, 0, 0, 0).ToFileTime()));
    summary = Read(Write("old.msg", m));
    EXPECT_EQ(summary->strDateTime, u"");
    EXPECT_FALSE(summary->bHasDate);
}

TEST_F(ScanCorpusTest, ImportanceShowsItsImage) {
    using Case = std::pair<int, int>;  // importance, image
    for (auto [importance, image] : {Case{0, ITEM_IMAGE_LOW_IMPORTANCE}, Case{1, -1}, Case{2, ITEM_IMAGE_HIGH_IMPORTANCE}}) {
        mapi::Message m = NoteWith(u"s");
        m.props.Set(mapi::PID_IMPORTANCE, mapi::PropValue::Int32(importance));
        auto row = Row(Write("importance.msg", m));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->GetCell(ITEM_COLUMN_IMPORTANCE).nImage, image) << importance;
    }
}

TEST_F(ScanCorpusTest, AMessageWithNothingToShowIsDropped) {
    mapi::Message m = NoteWith(u"");
    m.props.Set(mapi::PID_IMPORTANCE, mapi::PropValue::Int32(2));
    m.props.Set(mapi::PID_BODY, mapi::PropValue::Unicode(u"a body is not shown in the list"));
    CString path = Write("empty.msg", m);
    EXPECT_FALSE(Read(path));
    EXPECT_FALSE(Row(path));
}

// The whole corpus folder, as the item progress dialog lists it: every message that can be read
// and has something to show is one row; the damaged files are skipped.
TEST_F(ScanCorpusTest, ListingACorpusFolderSkipsTheDamagedFiles) {
    CMemoryGrid grid(11);
    ReadFolderItemsToGrid(CString(kCorpus + "/apache-poi"), &grid, NULL_HWND, &context);
    std::set<std::string> listed;
    for (const CString& path : grid.GetColumnTexts(ITEM_COLUMN_FILE_NAME)) listed.insert(path.ToUtf8());
    EXPECT_EQ(listed.size(), size_t(grid.GetRowCount()));
    EXPECT_GE(listed.size(), 35u);
    EXPECT_EQ(listed.count(kCorpus + "/apache-poi/unknown_properties.msg"), 0u);
    EXPECT_EQ(listed.count(kCorpus + "/apache-poi/quick.msg"), 1u);
}
}  // namespace
