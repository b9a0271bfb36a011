#include "MsgSummaryReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "FakeRdo.h"
#include "MemoryGrid.h"
#include "MessageWindow.h"
#include "PSTSession.h"
#include "ScanMessages.h"
#include "TempFolder.h"
#include "WindowMessages.h"

namespace {
using fakerdo::Message;
using fakerdo::Recipient;

COleDateTime FixedNow() { return COleDateTime(2020, 1, 2, 3, 4, 5); }

struct IsMsgFileCase {
    const char16_t* path;
    bool expected;
};

class IsMsgFileTest : public ::testing::TestWithParam<IsMsgFileCase> {};

TEST_P(IsMsgFileTest, DecidesByTheLastExtension) { EXPECT_EQ(IsMsgFile(GetParam().path), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table, IsMsgFileTest,
                         ::testing::Values(IsMsgFileCase{u"a.msg", true}, IsMsgFileCase{u"a.MSG", true},
                                           IsMsgFileCase{u"a.Msg", true}, IsMsgFileCase{u"a. msg", true},
                                           IsMsgFileCase{u"/mail/a.msg", true}, IsMsgFileCase{u"a.msg ", false},
                                           IsMsgFileCase{u".msg", false}, IsMsgFileCase{u"a.msg.bak", false},
                                           IsMsgFileCase{u"a", false}, IsMsgFileCase{u"/mail.box/a", false},
                                           IsMsgFileCase{u"", false}));

struct ClassCase {
    const char16_t* messageClass;
    int type;
};

class ItemTypeTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ItemTypeTest, FirstKeyFoundDecides) { EXPECT_EQ(ItemTypeFromClass(GetParam().messageClass), GetParam().type); }

INSTANTIATE_TEST_SUITE_P(
    Table, ItemTypeTest,
    ::testing::Values(ClassCase{u"IPM.Note", 1}, ClassCase{u"IPM.Schedule.Meeting.Request", 7},
                      ClassCase{u"IPM.Appointment", 7}, ClassCase{u"IPM.TaskRequest.Accept", 14},
                      ClassCase{u"IPM.Contact", 17}, ClassCase{u"IPM.DistList", 18}, ClassCase{u"IPM.StickyNote", 11},
                      ClassCase{u"IPM.Activity", 10}, ClassCase{u"REPORT.IPM.Note.NDR", 1},
                      ClassCase{u"IPM.Note.Meeting", 1}, ClassCase{u"IPM.Post", 1}, ClassCase{u"ipm.contact.x", 17},
                      ClassCase{u"Something.Else", 1}, ClassCase{u"", 1}));

// Reads fake messages through a real PST session into a summary, in export mode (the receiving
// window lives on this thread, so the send is a direct call) or in list mode.
class SummaryReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        CString error;
        ASSERT_TRUE(session.OpenTempPST(CString(folder.Path("t.pst")), error));
        context.summary.pfnCurrentTime = &FixedNow;
        window = CreateMessageWindow([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_MSG_ITEM_READ && wParam == MSG_ITEM_FOR_EXPORT) {
                received.push_back(*reinterpret_cast<ST_MSG_ITEM_SUMMARY*>(lParam));
            }
            return 0;
        });
    }
    void TearDown() override { DestroyWindow(window); }

    CString AddFile(const std::string& name, const Message& message) {
        CString path(folder.Path(name));
        std::ofstream(path.ToUtf8()) << "x";
        library.AddMessage(path, message);
        return path;
    }
    // The summary the export driver received for the message, if any.
    std::optional<ST_MSG_ITEM_SUMMARY> Read(const Message& message) {
        received.clear();
        context.hExportWnd = window;
        ReadMsgSummary(&context, AddFile("m.msg", message));
        context.hExportWnd = NULL_HWND;
        if (received.empty()) return std::nullopt;
        return received.front();
    }
    // The item-list row made for the message, if any.
    std::optional<CGridRow> Row(const Message& message) {
        CMemoryGrid grid(11);
        context.pItemGrid = &grid;
        ReadMsgSummary(&context, AddFile("m.msg", message));
        context.pItemGrid = nullptr;
        if (grid.GetRowCount() == 0) return std::nullopt;
        return grid.Rows().front();
    }

    TempFolder folder;
    fakerdo::Library library;
    CPSTSession session;
    ST_MSG_SCAN_CONTEXT context{&session};
    HWND window = NULL_HWND;
    std::vector<ST_MSG_ITEM_SUMMARY> received;
};

Message Subject(const CString& subject) {
    Message message;
    message.subject = subject;
    return message;
}

TEST_F(SummaryReaderTest, ReadsEveryFieldAndDeletesTheScratchItem) {
    Message m = Subject(u"Hi");
    m.to = u"Bob";
    m.from = u"Ann";
    m.fromAlt = u"ann@x";
    m.messageClass = u"  IPM.Schedule.Meeting.Request \t";
    m.messageId = u"<id@x>";
    m.importance = 2;
    m.date = COleDateTime(2021, 3, 5, 14, 7, 9);
    auto summary = Read(m);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->strSubject, u"Hi");
    EXPECT_EQ(summary->strTo, u"Bob");
    EXPECT_EQ(summary->strFrom, u"Ann");
    EXPECT_EQ(summary->strMessageClass, u"IPM.Schedule.Meeting.Request");  // trimmed, case kept
    EXPECT_EQ(summary->nItemType, 7);
    EXPECT_EQ(summary->strMessageId, u"<id@x>");
    EXPECT_EQ(summary->nImportance, 2);
    EXPECT_EQ(summary->strDateTime, u"03/05/2021 14:07 09");
    EXPECT_TRUE(summary->bHasDate);
    EXPECT_EQ(summary->dtDate.Value(), m.date);
    EXPECT_EQ(summary->strFilePath, CString(folder.Path("m.msg")));
    EXPECT_EQ(library.Count("Recipients"), 0);  // To was there
    EXPECT_TRUE(library.Logged("DeleteItem(0)"));
    // The context's summary is reset once delivered.
    EXPECT_EQ(context.summary.strSubject, u"");
    EXPECT_EQ(context.summary.nItemType, 0);
}

TEST_F(SummaryReaderTest, EmptyToIsBuiltFromTheToRecipients) {
    Message m = Subject(u"s");
    m.recipients = {Recipient{u"a@x", u"", 1}, Recipient{u"cc@x", u"", 2}, Recipient{u"", u"smtp@x", 1},
                    Recipient{u"", u"", 1}};
    EXPECT_EQ(Read(m)->strTo, u"a@x; smtp@x");
}

TEST_F(SummaryReaderTest, RecipientsWhoseTypeCannotBeReadAreLeftOut) {
    Message m = Subject(u"s");
    m.recipients = {Recipient{u"a@x", u"", 1}};
    library.Fail("RecipientType");
    EXPECT_EQ(Read(m)->strTo, u"");
}

TEST_F(SummaryReaderTest, EmptySenderTakesTheSecondSenderText) {
    Message m = Subject(u"s");
    m.fromAlt = u"alt@x";
    EXPECT_EQ(Read(m)->strFrom, u"alt@x");
}

TEST_F(SummaryReaderTest, AttachmentNamesAreTrimmedAndJoined) {
    Message m = Subject(u"s");
    m.attachments = {u" a.txt ", u"", u"b.pdf"};
    EXPECT_EQ(Read(m)->strAttachments, u"a.txt,b.pdf");
    auto row = Row(m);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->GetCell(ITEM_COLUMN_ATTACHMENT).nImage, ITEM_IMAGE_ATTACHMENT);
    EXPECT_EQ(GetCellValueText(row->GetCell(ITEM_COLUMN_ATTACHMENTS)), u"a.txt,b.pdf");
}

TEST_F(SummaryReaderTest, WithoutAttachmentsColumnsTwoAndNineStayBlank) {
    auto row = Row(Subject(u"s"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->GetCell(ITEM_COLUMN_ATTACHMENT).nImage, -1);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(row->GetCell(ITEM_COLUMN_ATTACHMENTS).value));
}

TEST_F(SummaryReaderTest, MessageIdFallsBackToThe8BitProperty) {
    Message m = Subject(u"s");
    m.messageIdAnsi = u"<ansi@x>";
    EXPECT_EQ(Read(m)->strMessageId, u"<ansi@x>");
    m.messageId = u"<wide@x>";
    EXPECT_EQ(Read(m)->strMessageId, u"<wide@x>");
}

struct DateCase {
    DATE date;
    const char16_t* text;
};

class SummaryDateTest : public SummaryReaderTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(SummaryDateTest, OnlyYearsAfter1900GiveADate) {
    Message m = Subject(u"s");
    m.date = GetParam().date;
    auto summary = Read(m);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->strDateTime, GetParam().text);
    EXPECT_EQ(summary->bHasDate, *GetParam().text != 0);
    EXPECT_EQ(summary->dtDate.Value(), summary->bHasDate ? m.date : FixedNow().Value());
}

INSTANTIATE_TEST_SUITE_P(Table, SummaryDateTest,
                         ::testing::Values(DateCase{COleDateTime(2021, 3, 5, 14, 7, 9), u"03/05/2021 14:07 09"},
                                           DateCase{COleDateTime(1901, 1, 1, 0, 0, 0), u"01/01/1901 00:00 00"},
                                           DateCase{COleDateTime(1900, 12, 31, 23, 59, 59), u""},
                                           DateCase{0.0, u""}, DateCase{-700000.0, u""}));

TEST_F(SummaryReaderTest, AnUnreadableDateGivesNoDate) {
    Message m = Subject(u"s");
    m.date = COleDateTime(2021, 3, 5, 14, 7, 9);
    library.Fail("Date");
    auto summary = Read(m);
    EXPECT_EQ(summary->strDateTime, u"");
    EXPECT_FALSE(summary->bHasDate);
}

struct ImportanceCase {
    int importance;
    int image;
};

class ImportanceImageTest : public SummaryReaderTest, public ::testing::WithParamInterface<ImportanceCase> {};

TEST_P(ImportanceImageTest, LowAndHighShowTheirImages) {
    Message m = Subject(u"s");
    m.importance = GetParam().importance;
    auto row = Row(m);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->GetCell(ITEM_COLUMN_IMPORTANCE).nImage, GetParam().image);
}

INSTANTIATE_TEST_SUITE_P(Table, ImportanceImageTest,
                         ::testing::Values(ImportanceCase{0, 3}, ImportanceCase{1, -1}, ImportanceCase{2, 2},
                                           ImportanceCase{7, -1}));

TEST_F(SummaryReaderTest, ListModeRowHoldsTheColumnsOfTheItemList) {
    Message m = Subject(u"Hi");
    m.from = u"Ann";
    m.to = u"Bob";
    m.messageClass = u"IPM.Contact";
    m.date = COleDateTime(2021, 3, 5, 14, 7, 9);
    auto row = Row(m);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->GetCellCount(), 11);
    EXPECT_EQ(row->GetCell(ITEM_COLUMN_ICON).nImage, 17);
    EXPECT_EQ(GetCellValueText(row->GetCell(ITEM_COLUMN_FROM)), u"Ann");
    EXPECT_EQ(GetCellValueText(row->GetCell(ITEM_COLUMN_SUBJECT)), u"Hi");
    EXPECT_EQ(GetCellValueText(row->GetCell(ITEM_COLUMN_DATE_TIME)), u"03/05/2021 14:07 09");
    EXPECT_EQ(GetCellValueText(row->GetCell(ITEM_COLUMN_TO)), u"Bob");
    EXPECT_EQ(GetCellValueText(row->GetCell(ITEM_COLUMN_FILE_NAME)), CString(folder.Path("m.msg")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(row->GetCell(7).value));
}

TEST_F(SummaryReaderTest, ListModeTellsTheProgressWindowBeforeTheRow) {
    std::vector<std::string> events;
    HWND progress = CreateMessageWindow([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_MSG_ITEM_READ && wParam == 0 && lParam == 0) events.push_back("progress");
        return 0;
    });
    CMemoryGrid grid(11);
    grid.onAppend = [&] { events.push_back("row"); };
    context.pItemGrid = &grid;
    context.hProgressWnd = progress;
    ReadMsgSummary(&context, AddFile("a.msg", Subject(u"a")));
    ReadMsgSummary(&context, AddFile("b.msg", Message{}));  // nothing to show: no step, no row
    ReadMsgSummary(&context, AddFile("c.msg", Subject(u"c")));
    EXPECT_EQ(events, (std::vector<std::string>{"progress", "row", "progress", "row"}));
    DestroyWindow(progress);
}

TEST_F(SummaryReaderTest, AMessageWithNothingToShowIsDropped) {
    Message m;  // a class, an identifier and an importance, but no sender, date, subject, To or attachment
    m.messageId = u"<id@x>";
    m.importance = 2;
    EXPECT_FALSE(Read(m));
    EXPECT_FALSE(Row(m));
    EXPECT_EQ(library.Count("DeleteItem"), 2);
}

TEST_F(SummaryReaderTest, FailedPropertiesLeaveTheirFieldsEmptyAndTheItemIsStillDelivered) {
    Message m = Subject(u"lost");
    m.from = u"Ann";
    m.importance = 0;
    m.messageClass = u"IPM.Task";
    m.attachments = {u"a.txt"};
    for (const char* operation : {"Subject", "Importance", "MessageClass", "Attachments", "GetField", "DeleteItem"}) {
        library.Fail(operation);
    }
    auto summary = Read(m);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->strSubject, u"");
    EXPECT_EQ(summary->strFrom, u"Ann");
    EXPECT_EQ(summary->nImportance, 1);
    EXPECT_EQ(summary->nItemType, 1);
    EXPECT_EQ(summary->strAttachments, u"");
}

TEST_F(SummaryReaderTest, FilesThatCannotBeReadYieldNothing) {
    CMemoryGrid grid(11);
    context.pItemGrid = &grid;
    context.hProgressWnd = window;
    context.summary.strSubject = u"left over";
    CString notImportable(folder.Path("bad.msg"));
    std::ofstream(notImportable.ToUtf8()) << "x";
    ReadMsgSummary(&context, notImportable);
    EXPECT_EQ(context.summary.strSubject, u"");  // reset all the same
    ReadMsgSummary(&context, AddFile("a.txt", Subject(u"not by name")));
    ST_MSG_SCAN_CONTEXT withoutSession;
    withoutSession.pItemGrid = &grid;
    ReadMsgSummary(&withoutSession, AddFile("c.msg", Subject(u"no session")));
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(library.Count("AddItem"), 1);  // only the importable-looking .msg reached the session
}

TEST_F(SummaryReaderTest, WithoutGridOrExportWindowNothingIsDelivered) {
    context.hProgressWnd = window;
    ReadMsgSummary(&context, AddFile("a.msg", Subject(u"a")));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(context.summary.strSubject, u"");
}

TEST(SummaryRecord, ResetGivesTheResetValues) {
    ST_MSG_ITEM_SUMMARY summary;
    summary.pfnCurrentTime = &FixedNow;
    summary.strFrom = u"a";
    summary.nImportance = 0;
    summary.nItemType = 7;
    summary.bHasDate = true;
    summary.Reset();
    EXPECT_EQ(summary.strFrom, u"");
    EXPECT_EQ(summary.nImportance, 1);
    EXPECT_EQ(summary.nItemType, 0);
    EXPECT_FALSE(summary.bHasDate);
    EXPECT_EQ(summary.dtDate.Value(), FixedNow().Value());
    EXPECT_EQ(summary.dtDate.GetStatus(), COleDateTime::valid);
}
}  // namespace
