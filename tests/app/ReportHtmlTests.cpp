// The status and item report tables, the status summary and the bytes of the saved HTML reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "HtmlReport.h"
#include "ReportTable.h"
#include "StatusSummary.h"
#include "TargetFolderContext.h"

namespace {

// Follows a run's figures from the counters to the saved page: folder reports are opened and
// counted in an ST_EXPORT_REPORT, turned into a status or item table, rendered as HTML with
// headings, and written to disk. For PST runs the folder name carries the PST file and the source
// folder joined by FOLDER_PATH_SEPARATOR, and the tables and labels take it apart again to group
// rows by file. An ST_HTML_REPORT holds just a pointer to its table, so the table must outlive the
// rendering.
CString PstFolderName(const char16_t* pst, const char16_t* folder) {
  return CString(pst) + FOLDER_PATH_SEPARATOR + folder;
}

// A folder report with 10 items: 2 filtered, 3 failed (one of them without a text), 5 exported.
void FillFolder(ST_EXPORT_REPORT& report, const CString& name, const CString& hierarchy) {
  // The folder report is opened first so that the counts below have a folder to land in.
  BeginFolderReport(&report, name, hierarchy);
  // The counting functions take no report argument and work on this global, so it is pointed at
  // `report` for the calls and put back afterwards; otherwise it would keep pointing at a test's
  // local variable.
  ST_EXPORT_REPORT* saved = g_pExportReport;
  g_pExportReport = &report;
  // The names run from /m/e0.msg to /m/e4.msg. The total of 10 is not set anywhere; it comes from
  // 5 + 2 + 3.
  for (int i = 0; i < 5; ++i) CountExportedItem(CString(u"/m/e") + char16_t(u'0' + i) + u".msg");
  CountFilteredItem(u"/m/f1.msg");
  CountFilteredItem(u"/m/f2.msg");
  CountFailedItem(u"/m/x1.msg", u"bad <data>\nsecond line");
  CountFailedItem(u"", u"no name");
  CountFailedItem(u"/m/x3.msg", u"");
  g_pExportReport = saved;
}

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps the CR and LF bytes as they are on disk. A file that cannot be opened gives
  // an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes one character after the last hit, so overlapping hits count too: "aa" is
  // found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(StatusTable, CountsAndButtonsOfAFolder) {
  ST_EXPORT_REPORT report;
  report.nTargetType = REPORT_TARGET_EML;
  FillFolder(report, u"/src/Inbox", u"Mail\\Inbox");
  // Opened after the counting, so this second folder keeps zeros in its count columns.
  BeginFolderReport(&report, u"/src/Empty", u"Mail\\Empty");
  const CReportTable table = BuildStatusTable(report);
  ASSERT_EQ(table.columns.size(), 6u);
  ASSERT_EQ(table.rows.size(), 2u);
  const ST_REPORT_ROW& full = table.rows[0];
  EXPECT_FALSE(full.bGroup);
  std::vector<std::string> texts;
  for (const ST_REPORT_CELL& cell : full.cells) texts.push_back(cell.strText.ToUtf8());
  EXPECT_EQ(texts, (std::vector<std::string>{"/src/Inbox", "Mail\\Inbox", "10", "5", "2", "3"}));
  // Kind 0 means no button. The total has it although it is 10; the three outcome counts carry the
  // kind of the item report they open.
  EXPECT_EQ(full.cells[2].nCountKind, 0);
  EXPECT_EQ(full.cells[3].nCountKind, REPORT_KIND_EXPORTED);
  EXPECT_EQ(full.cells[4].nCountKind, REPORT_KIND_FILTERED);
  EXPECT_EQ(full.cells[5].nCountKind, REPORT_KIND_FAILED);
  for (int column = 3; column <= 5; ++column) {
    EXPECT_EQ(table.rows[1].cells[size_t(column)].strText, u"0");
    EXPECT_EQ(table.rows[1].cells[size_t(column)].nCountKind, 0);  // no button on a 0
  }
}

TEST(StatusTable, PstRunsAreGroupedByFileInTheRunsOrder) {
  ST_EXPORT_REPORT report;
  report.nTargetType = REPORT_TARGET_PST;
  BeginFolderReport(&report, PstFolderName(u"/out/a.pst", u"/src/One"), u"One");
  // Two folders share a.pst, then /src/Two continues in a_1.pst. The same folder therefore shows
  // up under both files.
  BeginFolderReport(&report, PstFolderName(u"/out/a.pst", u"/src/Two"), u"Two");
  BeginFolderReport(&report, PstFolderName(u"/out/a_1.pst", u"/src/Two"), u"Two");
  BeginFolderReport(&report, u"UnKnown", u"UnKnown");  // the fallback report has no tag
  const CReportTable table = BuildStatusTable(report);
  ASSERT_EQ(table.columns.size(), 7u);
  // The seventh column holds the group and has width 0, so it takes no room on screen; its index
  // is what StatusGroupColumn returns below.
  EXPECT_EQ(table.columns[6].nWidth, 0);
  std::vector<std::string> shown;
  for (const ST_REPORT_ROW& row : table.rows)
    shown.push_back(row.bGroup ? "group " + row.strGroupText.ToUtf8() : row.cells[0].strText.ToUtf8());
  // Four folder reports and three group rows make seven rows. The name without a separator gets a
  // group with an empty text and is shown unchanged.
  EXPECT_EQ(shown, (std::vector<std::string>{"group /out/a.pst", "/src/One", "/src/Two", "group /out/a_1.pst",
                                             "/src/Two", "group ", "UnKnown"}));
  EXPECT_EQ(StatusGroupColumn(report), 6);
}

TEST(ItemTable, FailedRowsWithoutTextComeFirstAndNamelessOnesAreUnknown) {
  ST_EXPORT_REPORT report;
  FillFolder(report, PstFolderName(u"/out/a.pst", u"/src/Inbox"), u"Inbox");
  const ST_PROCESS_FOLDER_REPORT* folder = &report.pFolderReports->front();
  const CReportTable failed = BuildItemTable(folder, REPORT_KIND_FAILED, 501);
  ASSERT_EQ(failed.columns.size(), 2u);
  EXPECT_EQ(failed.columns[0].nWidth, 230);
  ASSERT_EQ(failed.rows.size(), 3u);
  // x3.msg was counted last but has no error text, so it moves to the front and gets "Failed" as
  // its text. The other two keep their counting order, and the names lose their "/m/" path.
  EXPECT_EQ(failed.GetCellText(0, 0), u"x3.msg");
  EXPECT_EQ(failed.GetCellText(0, 1), u"Failed");
  EXPECT_EQ(failed.GetCellText(1, 0), u"x1.msg");
  EXPECT_EQ(failed.GetCellText(2, 0), u"Unknown File");
  EXPECT_EQ(failed.GetCellText(2, 1), u"no name");
  const CReportTable exported = BuildItemTable(folder, REPORT_KIND_EXPORTED, 501);
  ASSERT_EQ(exported.columns.size(), 1u);
  // With one column the width is 501 - 40 = 461; in the two-column table above, the first column
  // has half of that, rounded down to 230.
  EXPECT_EQ(exported.columns[0].nWidth, 461);
  EXPECT_EQ(exported.rows.size(), 5u);
  EXPECT_EQ(BuildItemTable(folder, REPORT_KIND_FILTERED, 100).rows.size(), 2u);
  // The stored name has the PST file first, while the label puts the source folder first. A name
  // without a separator gets the shorter label checked next.
  EXPECT_EQ(ItemReportLabel(folder), u"MSG Folder:  \"/src/Inbox\" to PST File: \"/out/a.pst\"");
  ST_PROCESS_FOLDER_REPORT plain;
  plain.strFolderName = u"/src/Plain";
  EXPECT_EQ(ItemReportLabel(&plain), u"MSG Folder Name:  \"/src/Plain\"");
  EXPECT_EQ(ItemReportLabel(nullptr), u"");
  EXPECT_EQ(ItemReportCaption(REPORT_KIND_FILTERED), u"Filter Item Report");
  // A kind that is none of the known ones falls back to the export caption.
  EXPECT_EQ(ItemReportCaption(7), u"Export Item Report");
}

TEST(StatusSummary, LinesAndColoursByOutcome) {
  ST_EXPORT_REPORT report;
  report.nTargetType = REPORT_TARGET_EXCHANGE;
  report.strExchangeServer = u"mail.example";
  report.strMailbox = u"anna";
  report.nFoundItems = 7;
  report.nProcessedItems = 5;
  auto render = [](const std::vector<ST_SUMMARY_PIECE>& pieces) {
    std::string text;
    for (const ST_SUMMARY_PIECE& piece : pieces) {
      // A piece without bNewLine continues the current line, as a value does after its label. The
      // first piece gets no break, so the text does not start with an empty line.
      if (piece.bNewLine && !text.empty()) text += "\n";
      char colour[16];
      // Six hex digits, two brackets and the terminating zero need 9 of the 16 bytes.
      std::snprintf(colour, sizeof colour, "[%06X]", unsigned(piece.nColour));
      text += colour + piece.strText.ToUtf8();
    }
    return text;
  };
  // An empty piece renders as its colour alone, so a bare "[000000]" is a blank line in the
  // summary.
  EXPECT_EQ(render(BuildStatusSummary(&report, false)),
            "[000000]Process completed successfully.\n[000000]\n[037409]Export MSG items into Live Exchange\n"
            "[037409]Target Exchange Name :  [000000]mail.example\n[037409]Mailbox Name :  [000000]anna\n"
            "[000000]\n[037409]Process 5 of 7 Item\n[000000]");
  // The three failed items are enough to change the first line and turn it red, with no error text
  // for the run.
  FillFolder(report, u"/src", u"Inbox");
  EXPECT_EQ(BuildStatusSummary(&report, false)[0].strText, u"Process completed, but some items failed.");
  EXPECT_EQ(BuildStatusSummary(&report, false)[0].nColour, kSummaryRed);
  report.strErrorText = u"Logon failed.";
  // The stop by the user comes before both the error text and the failed items, and the error text
  // takes the place of the "Process 5 of 7 Item" line.
  EXPECT_EQ(render(BuildStatusSummary(&report, true)),
            "[FF0000]Process stopped by the user.\n[000000]\n[037409]Export MSG items into Live Exchange\n"
            "[037409]Target Exchange Name :  [000000]mail.example\n[037409]Mailbox Name :  [000000]anna\n"
            "[000000]\n[FF0000]Logon failed.");
  // Without the stop, the run's error outranks the three failed items that are still in the
  // report.
  EXPECT_EQ(BuildStatusSummary(&report, false)[0].strText, u"Export Process Failed");
  EXPECT_EQ(render(BuildStatusSummary(nullptr, false)), "[000000]Process completed successfully.");
}

TEST(HtmlReport, BytesOfASplitPstRun) {
  ST_EXPORT_REPORT report;
  report.nTargetType = REPORT_TARGET_PST;
  // The "&" here and the "<In>" below must come out escaped in the headings as well as in the
  // cells.
  report.strPstPath = u"/out/a&b.pst";
  BeginFolderReport(&report, PstFolderName(u"/out/a&b.pst", u"/src/<In>"), u"In");
  BeginFolderReport(&report, PstFolderName(u"/out/a&b_1.pst", u"/src/<In>"), u"In");
  const CReportTable table = BuildStatusTable(report);
  ST_HTML_REPORT record;
  record.pTable = &table;
  FillStatusReportHeadings(report, u"Sat 12/19/2026 05:40 PM", record);
  // Lines of markup end in these three bytes, CR LF CR, and the comparison below is exact to the
  // byte.
  const std::string eol = "\r\n\r";
  std::string header = "<table border=1>" + eol + "<tr>" + eol;
  // Six captions for a table of seven columns: the zero-width group column is left out, and its
  // text appears as the <h4> above each table.
  for (const char* caption :
       {"MSG Files Folder Name", "Folder Hierarchy", "Item Count", "Export Count", "Filtered Items", "Failed Items"})
    header += std::string("<th><strong>") + caption + "</strong></th>" + eol;
  header += "</tr>" + eol;
  std::string row = "<tr>" + eol + "<td style = \"padding-left:10px\">/src/&lt;In&gt;</td>" + eol +
                    "<td align=\"center\">In</td>" + eol;
  // The item, export, filtered and failed counts, all 0 because nothing was counted for these
  // folders.
  for (int i = 0; i < 4; ++i) row += "<td align=\"center\">0</td>" + eol;
  row += "</tr>" + eol;
  // The text starts with the UTF-8 byte order mark and ends right after </body>, without a line
  // end. The target heading names the path of the run, then each PST file gets its own heading and
  // a complete table with a repeated header row.
  const std::string expected = "\xEF\xBB\xBF<HTML>" + eol + "<body>" + eol +
                               "<h2 align=\"center\">Export MSG item in PST at &quot;Sat 12/19/2026 05:40 PM&quot;</h2>" +
                               eol + "<h3>Target PST: /out/a&amp;b.pst</h3>" + eol + "<h4>/out/a&amp;b.pst</h4>" + eol +
                               header + row + "</table>" + eol + "<h4>/out/a&amp;b_1.pst</h4>" + eol + header + row +
                               "</table>" + eol + "</body>";
  EXPECT_EQ(RenderHtmlReport(record), expected);
}

TEST(HtmlReport, ItemReportErrorsLineEndsAndEmptyCells) {
  ST_EXPORT_REPORT report;
  FillFolder(report, u"/src/Inbox", u"Inbox");
  const ST_PROCESS_FOLDER_REPORT* folder = &report.pFolderReports->front();
  const CReportTable table = BuildItemTable(folder, REPORT_KIND_FAILED, 400);
  ST_HTML_REPORT record;
  record.pTable = &table;
  FillItemReportHeadings(folder, REPORT_KIND_FAILED, u"D", record);
  const std::string html = RenderHtmlReport(record);
  EXPECT_NE(html.find("<h2 align=\"center\">Failed Item Report at &quot;D&quot;</h2>"), std::string::npos);
  EXPECT_NE(html.find("<h3>MSG Folder Name:  &quot;/src/Inbox&quot;</h3>"), std::string::npos);
  // A line feed inside a text is written CR LF.
  EXPECT_NE(html.find("<td align=\"center\">bad &lt;data&gt;\r\nsecond line</td>"), std::string::npos);
  EXPECT_EQ(Count(html, "<table border=1>"), 1u);
  EXPECT_EQ(Count(html, "</table>"), 1u);
  // 7 is the length of "</body>", so nothing may follow it.
  EXPECT_EQ(html.substr(html.size() - 7), "</body>");

  // Columns but no rows: no table. No columns: the headings only.
  CReportTable empty = BuildItemTable(nullptr, REPORT_KIND_EXPORTED, 100);
  record.pTable = &empty;
  // The columns entry picks table columns by index. An exported-item table has a single column, so
  // 0 is the one valid index.
  record.columns = {0};
  // Searching for the bare word covers the opening and the closing tag at once.
  EXPECT_EQ(Count(RenderHtmlReport(record), "table"), 0u);
  // The record points at `empty`, so this change reaches it without setting pTable again.
  empty.columns.clear();
  EXPECT_EQ(Count(RenderHtmlReport(record), "table"), 0u);
  CReportTable blank;
  blank.columns = {{u"", 10}};
  // An ordinary row with one empty cell. The empty caption and the empty cell must both become
  // &nbsp;.
  blank.rows.push_back({false, u"", {{u""}}, nullptr});
  record.pTable = &blank;
  const std::string nbsp = RenderHtmlReport(record);
  EXPECT_NE(nbsp.find("<th><strong>&nbsp;</strong></th>"), std::string::npos);
  EXPECT_NE(nbsp.find("<td style = \"padding-left:10px\">&nbsp;</td>"), std::string::npos);
}

TEST(HtmlReport, ExtensionRule) {
  // Case is ignored and the given spelling kept. ".htm" does not count as the extension, a name
  // that is nothing but ".html" gets another one, and a dot in a folder name plays no part.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"/r/a.html", u"/r/a.html"},  {u"/r/a.HtMl", u"/r/a.HtMl"},      {u"/r/a", u"/r/a.html"},
      {u"/r/a.htm", u"/r/a.htm.html"}, {u"/r/.html", u"/r/.html.html"}, {u"/r.d/a", u"/r.d/a.html"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(AddHtmlExtension(path), expected) << CString(path).ToUtf8();
}

TEST(HtmlReport, FileUrlIsPercentEncoded) {
  // Slashes stay, but a bare "#" would start a fragment and a bare "%" an escape, so they become
  // %23 and %25.
  EXPECT_EQ(FileUrlOf(u"/tmp/my report#1 100%.html"), "file:///tmp/my%20report%231%20100%25.html");
  // Escaping works on UTF-8 bytes, so one accented letter gives two escapes.
  EXPECT_EQ(FileUrlOf(CString("/tmp/\xC3\xA9t\xC3\xA9.html")), "file:///tmp/%C3%A9t%C3%A9.html");
}

TEST(HtmlReport, DateText) {
  std::tm when{};
  // std::tm counts years from 1900 and months from 0, so 11 is December. With tm_isdst at -1,
  // mktime works out daylight saving itself.
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 19;
  when.tm_hour = 17;
  when.tm_min = 5;
  when.tm_isdst = -1;
  EXPECT_EQ(ReportDateText(std::mktime(&when)), u"Sat 12/19/2026 05:05 PM");
  // Hour 0 is the edge of the 12-hour clock: midnight is written as 12 AM, not 00.
  when.tm_hour = 0;
  EXPECT_EQ(ReportDateText(std::mktime(&when)), u"Sat 12/19/2026 12:05 AM");
}

TEST(HtmlReport, WritingReplacesTheFileWholeOrNotAtAll) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("html-report-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  CReportTable table = BuildItemTable(nullptr, REPORT_KIND_EXPORTED, 100);
  ST_HTML_REPORT record;
  record.pTable = &table;
  record.strHeading = u"H";
  record.strPath = CString((folder / "r.html").string());
  {
    // The inner block closes the stream, so the old content is on disk before the report replaces
    // it.
    std::ofstream old(folder / "r.html");
    old << "an older and longer report that must not survive in part";
  }
  CString error;
  ASSERT_TRUE(WriteHtmlReport(record, error)) << error.ToUtf8();
  // An exact comparison, so any remainder of the old text after the new report would show.
  EXPECT_EQ(ReadFile(folder / "r.html"), RenderHtmlReport(record));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // no temporary file left

  // The folder "missing" is never created, so the write has to fail with the system's error text
  // instead of making the folder.
  record.strPath = CString((folder / "missing" / "r.html").string());
  EXPECT_FALSE(WriteHtmlReport(record, error));
  EXPECT_EQ(error, u"No such file or directory");
  std::filesystem::remove_all(folder);
}
