// "Export Status" and "Report" through their windows: the coloured summary, the grouped folder
// grid, the count buttons opening the item reports, and saving the reports as HTML files.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "AppTestEnvironment.h"
#include "DlgExportError.h"
#include "DlgShowReport.h"
#include "MainFrame.h"
#include "GroupGrid.h"
#include "ReportTableGrid.h"
#include "TargetFolderContext.h"

namespace {

// A PST run split over two files: the first file holds Inbox (10 items: 5 exported, 2 filtered,
// 3 failed) and the start of Sent, the second the rest of Sent.
void FillSplitPstRun(ST_EXPORT_REPORT& report) {
  // Found and processed items differ on purpose: 14 found are the 10 of Inbox plus 1 and 3 of
  // Sent, and 9 processed are the exported ones, 5 + 1 + 3. The summary shows these two numbers as
  // "Process 9 of 14 Item".
  report.nTargetType = REPORT_TARGET_PST;
  report.strPstPath = u"/out/Drevik_Parvello.pst";
  report.nFoundItems = 14;
  report.nProcessedItems = 9;
  // The Count calls below take no report argument, so the report is put in the global while they
  // run and the earlier pointer goes back at the end. Each count belongs to the folder begun last,
  // which makes the order of the calls matter.
  ST_EXPORT_REPORT* saved = g_pExportReport;
  g_pExportReport = &report;
  // A folder is keyed by its PST path and source path, joined by the separator. The grid shows the
  // first part as a group row and the second in the folder's own row. The angle brackets check the
  // escaping in the saved HTML.
  BeginFolderReport(&report, u"/out/Drevik_Parvello.pst" + CString(FOLDER_PATH_SEPARATOR) + u"/src/<Inbox>", u"Mail\\Inbox");
  for (int i = 0; i < 5; ++i) CountExportedItem(CString(u"/src/in") + char16_t(u'0' + i) + u".msg");
  CountFilteredItem(u"/src/f1.msg");
  CountFilteredItem(u"/src/f2.msg");
  // The three failures cover a name with a reason, a name without a reason and a reason without a
  // name. The item report fills the gaps with "Failed" and "Unknown File".
  CountFailedItem(u"/src/x1.msg", u"The item could not be read.");
  CountFailedItem(u"/src/x2.msg", u"");
  CountFailedItem(u"", u"No file name.");
  BeginFolderReport(&report, u"/out/Drevik_Parvello.pst" + CString(FOLDER_PATH_SEPARATOR) + u"/src/Sent", u"Mail\\Sent");
  CountExportedItem(u"/src/s1.msg");
  // Sent begins a second time under the other PST file, so it gets a second row with its own count
  // of 3 instead of adding to the 1 above.
  BeginFolderReport(&report, u"/out/Drevik_Parvello_1.pst" + CString(FOLDER_PATH_SEPARATOR) + u"/src/Sent", u"Mail\\Sent");
  for (int i = 0; i < 3; ++i) CountExportedItem(CString(u"/src/s") + char16_t(u'2' + i) + u".msg");
  g_pExportReport = saved;
}

// The summary as lines of "[RRGGBB]text" per run of one colour.
std::string ColouredSummary(wxTextCtrl* text) {
  // A position in the value is also used as the position in the control when the style is read.
  const wxString value = text->GetValue();
  std::string out;
  wxColour current;
  for (long i = 0; i < long(value.length()); ++i) {
    if (value[size_t(i)] == '\n') {
      out += "\n";
      // Forgetting the colour at a line end makes the next line start with a tag even when its
      // colour is the same, so each line of the expected text can be read alone.
      current = wxColour();
      continue;
    }
    wxTextAttr style;
    EXPECT_TRUE(text->GetStyle(i, style));
    if (!current.IsOk() || style.GetTextColour() != current) {
      current = style.GetTextColour();
      // A tag such as "[037409]" takes 8 characters and the closing null, so 16 bytes are enough.
      char tag[16];
      std::snprintf(tag, sizeof tag, "[%02X%02X%02X]", current.Red(), current.Green(), current.Blue());
      out += tag;
    }
    out += wxString(value[size_t(i)]).utf8_string();
  }
  return out;
}

// A click on a cell's button, as the mouse gives it.
void ClickCellButton(CGroupGrid* grid, int row, int column) {
  // The rectangle is in screen coordinates, while a mouse event carries a position inside the grid
  // window, hence the conversion of the button's centre.
  const wxRect button = grid->GetCellButtonRect(row, column);
  const wxPoint at = grid->GetGridWindow()->ScreenToClient(button.GetPosition() + wxSize(button.width / 2, button.height / 2));
  for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
    wxMouseEvent click(type);
    click.SetPosition(at);
    click.SetEventObject(grid->GetGridWindow());
    grid->GetGridWindow()->GetEventHandler()->ProcessEvent(click);
  }
}

// Binary mode keeps the byte order mark and the bare carriage returns that the tests compare. A
// file that can't be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class ExportStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("export-status-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    Boxes().boxes.clear();
    // The URL of a report to open is recorded here, so a test can tell both what was opened and
    // that nothing was.
    SetReportOpener([this](const std::string& url) { opened_.push_back(url); });
  }
  // The recorded boxes are shared by all tests, so a save path or a Yes left behind would change
  // how the next test's dialogs are answered.
  void TearDown() override {
    Boxes().savePath.clear();
    Boxes().answer = wxID_OK;
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
  std::vector<std::string> opened_;
};

}  // namespace

TEST_F(ExportStatusTest, ScreenshotOfASplitPstRunWithItsSummaryGroupsAndItemReports) {
  ST_EXPORT_REPORT report;
  FillSplitPstRun(report);
  CDlgExportError dialog(TheMainFrame());
  // The dialog works on this pointer, so the report is declared before the dialog and outlives it.
  dialog.m_pExportReport = &report;
  std::string failedLabel;
  std::vector<std::string> failedRows;
  RunModal(dialog, [&] {
    EXPECT_EQ(ColouredSummary(dialog.GetSummary()),
              "[FF0000]Process completed, but some items failed.\n\n[037409]Export MSG items into PST\n"
              "[037409]Target PST :  [000000]/out/Drevik_Parvello.pst\n\n[037409]Process 9 of 14 Item\n");
    CGroupGrid* grid = dialog.GetGrid();
    EXPECT_EQ(grid->GetNumberCols(), 7);
    // The seventh column exists but has no width, so the user doesn't see it.
    EXPECT_EQ(grid->GetColSize(6), 0);
    // Two group rows and three folder rows: the first PST file at row 0 with Inbox and Sent below
    // it, the second at row 3 with the rest of Sent.
    ASSERT_EQ(grid->GetNumberRows(), 5);
    EXPECT_TRUE(grid->IsGroupRow(0));
    EXPECT_EQ(grid->GetCellValue(0, 0), "/out/Drevik_Parvello.pst");
    EXPECT_EQ(grid->GetCellValue(1, 0), "/src/<Inbox>");
    // The first count is the sum of the others, 5 + 2 + 3 = 10; column 2 reads index 0.
    const char* counts[] = {"10", "5", "2", "3"};
    for (int column = 2; column <= 5; ++column) EXPECT_EQ(grid->GetCellValue(1, column), counts[column - 2]);
    EXPECT_FALSE(grid->HasCellButton(1, 2));
    EXPECT_TRUE(grid->HasCellButton(1, 3) && grid->HasCellButton(1, 4) && grid->HasCellButton(1, 5));
    EXPECT_FALSE(grid->HasCellButton(2, 5));  // no failures: a plain 0
    EXPECT_TRUE(grid->IsGroupRow(3));
    EXPECT_EQ(grid->GetCellValue(3, 0), "/out/Drevik_Parvello_1.pst");
    SaveScreenshot(&dialog, "export-status.png");

    // The failed count's button opens the failed items of Inbox.
    ClickCellButton(grid, 1, 5);
    WhenShown<CDlgShowReport>([&](CDlgShowReport* items) {
      EXPECT_EQ(items->GetTitle(), "Failed Item Report");
      failedLabel = items->GetHeadingLabel()->GetLabel().utf8_string();
      CGroupGrid* rows = items->GetGrid();
      for (int row = 0; row < rows->GetNumberRows(); ++row)
        failedRows.push_back((rows->GetCellValue(row, 0) + "|" + rows->GetCellValue(row, 1)).utf8_string());
      items->EndModal(wxID_CANCEL);
    });
    // If the item report never appears, the wait ends at its limit, the dialog still closes and
    // the comparisons below fail on empty values.
    PumpUntil([&] { return !failedRows.empty(); }, 3000);
    dialog.EndModal(wxID_CANCEL);
  });
  EXPECT_EQ(failedLabel, "MSG Folder:  \"/src/<Inbox>\" to PST File: \"/out/Drevik_Parvello.pst\"");
  // Names are shown without their folder, and the rows don't come in the order in which the
  // failures were counted.
  EXPECT_EQ(failedRows, (std::vector<std::string>{"x2.msg|Failed", "x1.msg|The item could not be read.",
                                                  "Unknown File|No file name."}));
}

TEST_F(ExportStatusTest, StoppedAndFailedRunsKeepTheGridEmpty) {
  ST_EXPORT_REPORT report;
  report.nTargetType = REPORT_TARGET_OFFICE365;
  report.strOffice365User = u"anna@example.org";
  report.strErrorText = u"Process stopped by the user.";
  // The same report is shown both ways: the flag alone decides the first line, while the error
  // text stays as the last one.
  for (int stopped : {1, 0}) {
    CDlgExportError dialog(TheMainFrame());
    dialog.m_pExportReport = &report;
    dialog.m_bStoppedByUser = stopped;
    RunModal(dialog, [&] {
      const std::string first = stopped ? "Process stopped by the user." : "Export Process Failed";
      EXPECT_EQ(ColouredSummary(dialog.GetSummary()),
                "[FF0000]" + first + "\n\n[037409]Export MSG items into Office 365\n"
                "[037409]Office 365 Mailbox Name :  [000000]anna@example.org\n\n[FF0000]Process stopped by the user.");
      // No folder was begun in this report, so there are no rows, and this target has one column
      // fewer than the PST run.
      EXPECT_EQ(dialog.GetGrid()->GetNumberRows(), 0);
      EXPECT_EQ(dialog.GetGrid()->GetNumberCols(), 6);
      dialog.EndModal(wxID_CANCEL);
    });
  }
}

TEST_F(ExportStatusTest, SavedReportHasTheGridsBytesAndOpensByItsFileUrl) {
  ST_EXPORT_REPORT report;
  FillSplitPstRun(report);
  CDlgExportError dialog(TheMainFrame());
  dialog.m_pExportReport = &report;
  Boxes().savePath = (folder_ / "status report").string();  // ".html" is added
  // Yes answers the question whether to open the saved report, which leads to the recorded URL.
  Boxes().answer = wxID_YES;
  RunModal(dialog, [&] {
    dialog.OnSaveReport();
    dialog.EndModal(wxID_CANCEL);
  });
  const std::filesystem::path saved = folder_ / "status report.html";
  ASSERT_TRUE(std::filesystem::exists(saved));
  const std::string html = ReadFile(saved);
  EXPECT_EQ(html.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(html.find("<h4>/out/Drevik_Parvello.pst</h4>\r\n\r<table border=1>"), std::string::npos);
  EXPECT_NE(html.find("<h4>/out/Drevik_Parvello_1.pst</h4>\r\n\r<table border=1>"), std::string::npos);
  EXPECT_NE(html.find("/src/&lt;Inbox&gt;"), std::string::npos);
  ST_HTML_REPORT expected;
  expected.pTable = &dialog.GetTable();
  const std::string heading = html.substr(html.find("<h2"), html.find("</h2>") - html.find("<h2"));
  EXPECT_NE(heading.find("Export MSG item in PST at &quot;"), std::string::npos);
  // Stops here when no box was recorded, since back() needs at least one.
  ASSERT_GE(Boxes().boxes.size(), 1u);
  EXPECT_EQ(Boxes().boxes.back().message, "Report saved successfully in HTML format.\nDo you want to open report?");
  EXPECT_EQ(Boxes().boxes.back().caption, "Confirmation");
  ASSERT_EQ(opened_.size(), 1u);
  // The folder path starts with a slash, which gives the URL its third one, and the space in the
  // name becomes %20.
  EXPECT_EQ(opened_[0], "file://" + folder_.string() + "/status%20report.html");
}

TEST_F(ExportStatusTest, SavingIntoAnUnwritableFolderShowsTheSystemsTextAndOffersNothing) {
  std::filesystem::path folder = folder_ / "locked";
  std::filesystem::create_directories(folder);
  // The owner may list and enter the folder but not write to it, so creating the report file
  // fails.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (geteuid() == 0) folder = "/sys";  // root writes anywhere else
  ST_EXPORT_REPORT report;
  FillSplitPstRun(report);
  CDlgShowReport dialog(TheMainFrame());
  // The first folder report is Inbox, whose 5 exported items are the rows expected below.
  dialog.m_pFolderReport = &report.pFolderReports->front();
  dialog.m_nKind = REPORT_KIND_EXPORTED;
  Boxes().savePath = (folder / "items.HTML").string();
  // With Yes as the answer, an offer to open the report would leave a URL in opened_, so its being
  // empty shows that no such offer was accepted.
  Boxes().answer = wxID_YES;
  RunModal(dialog, [&] {
    EXPECT_EQ(dialog.GetTitle(), "Export Item Report");
    EXPECT_EQ(dialog.GetGrid()->GetNumberRows(), 5);
    dialog.OnSaveReport();
    dialog.EndModal(wxID_CANCEL);
  });
  ASSERT_EQ(Boxes().boxes.size(), 1u);
  EXPECT_EQ(Boxes().boxes[0].message, "Permission denied");
  EXPECT_EQ(Boxes().boxes[0].caption, "Drevik Parvello");
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "items.HTML"));
  // Named from folder_ again because folder may point to "/sys" by now. Full access returns before
  // TearDown removes the tree.
  std::filesystem::permissions(folder_ / "locked", std::filesystem::perms::owner_all);
}

TEST_F(ExportStatusTest, CancelledSaveDoesNothing) {
  ST_EXPORT_REPORT report;
  CDlgShowReport dialog(TheMainFrame());
  // SetUp clears the boxes but not this counter, so the test compares it with its value before the
  // run. The save path is empty here, which stands for a cancelled file dialog.
  const int before = Boxes().fileDialogs;
  RunModal(dialog, [&] {
    dialog.OnSaveReport();
    dialog.EndModal(wxID_CANCEL);
  });
  EXPECT_EQ(Boxes().fileDialogs, before + 1);
  EXPECT_TRUE(Boxes().boxes.empty());
  EXPECT_TRUE(opened_.empty());
}
