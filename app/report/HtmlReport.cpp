/*
 * Renders a report table as HTML bytes and puts them on disk. A record is prepared by one of the
 * heading functions, which choose the columns, titles and grouping, while the caller supplies the
 * table and the path. WriteHtmlReport renders the whole document in memory before it touches the
 * disk. The heading functions append their sub-headings, so each needs a fresh record.
 */
#include "HtmlReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "FileSystem.h"
#include "FileHelpers.h"
#include "SystemError.h"

namespace {

constexpr char kEol[] = "\r\n\r";

// A text as written into the file: UTF-8, each line feed as CR LF.
std::string FileText(const CString& text) {
  std::string out;
  for (char c : text.ToUtf8()) {
    if (c == '\n') out += "\r\n";
    else out += c;
  }
  return out;
}

// The escaped text of a cell or caption; "&nbsp;" for an empty one.
std::string CellText(const CString& text) { return text.IsEmpty() ? "&nbsp;" : FileText(EscapeHtml(text)); }

void Line(std::string& out, const std::string& text) {
  out += text;
  out += kEol;
}

void Fill(CString& text, const char16_t* placeholder, const CString& value) { text.Replace(placeholder, value); }

// Needs a non-null table; RenderHtmlReport checks that before calling.
void TableHeader(std::string& out, const ST_HTML_REPORT& record) {
  const CReportTable& table = *record.pTable;
  Line(out, "<table border=1>");
  Line(out, "<tr>");
  for (int column : record.columns) {
    // A column number outside the table is skipped here and by the same test in TableRow, so cells
    // stay under their captions.
    if (column < 0 || size_t(column) >= table.columns.size()) continue;
    Line(out, "<th><strong>" + CellText(table.columns[size_t(column)].strCaption) + "</strong></th>");
  }
  Line(out, "</tr>");
}

// The padded first-cell style goes to position 0 of the record's column list, whatever table
// column that names. A cell the row lacks reads as empty text and is written as a non-breaking
// space, so the row keeps its cell count.
void TableRow(std::string& out, const ST_HTML_REPORT& record, size_t row) {
  const CReportTable& table = *record.pTable;
  Line(out, "<tr>");
  for (size_t position = 0; position < record.columns.size(); ++position) {
    const int column = record.columns[position];
    if (column < 0 || size_t(column) >= table.columns.size()) continue;
    const std::string data = CellText(table.GetCellText(row, size_t(column)));
    Line(out, position == 0 ? "<td style = \"padding-left:10px\">" + data + "</td>"
                            : "<td align=\"center\">" + data + "</td>");
  }
  Line(out, "</tr>");
}

// The slash counts as unreserved so that the separators of a path stay readable in the URL.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

void AddSubHeading(ST_HTML_REPORT& record, const CString& text) { record.subHeadings.push_back(text); }

// A single pass over the input, so the ampersands it inserts are not escaped again: R&D becomes
// R&amp;D.
CString EscapeHtml(const CString& text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    switch (const char16_t c = text[i]) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&#39;"; break;
      default: out += c; break;
    }
  }
  return out;
}

// Walks the rows with two flags: open while a table has no end tag yet, and groupStarts once a
// group row has been passed. For the rows group, a, b, group, c it writes a heading and a table
// with a and b, closes it, then writes a heading and a table with c. Without a table or columns
// only the headings are written.
std::string RenderHtmlReport(const ST_HTML_REPORT& record) {
  std::string out = "\xEF\xBB\xBF";
  Line(out, "<HTML>");
  Line(out, "<body>");
  if (!record.strHeading.IsEmpty()) Line(out, "<h2 align=\"center\">" + FileText(EscapeHtml(record.strHeading)) + "</h2>");
  for (const CString& sub : record.subHeadings) Line(out, "<h3>" + FileText(EscapeHtml(sub)) + "</h3>");
  const CReportTable* table = record.pTable;
  if (table && !table->columns.empty()) {
    bool open = false, groupStarts = false;
    for (size_t row = 0; row < table->rows.size(); ++row) {
      // A group row writes nothing itself but waits for the next data row, so a group without data
      // rows leaves no empty table behind.
      if (table->rows[row].bGroup) {
        groupStarts = true;
        continue;
      }
      if (groupStarts) {
        if (open) Line(out, "</table>");
        CString heading;
        // The heading is read from the data row's group column, not from the group row's own text.
        if (record.nGroupColumn >= 0) heading = table->GetCellText(row, size_t(record.nGroupColumn));
        Line(out, "<h4>" + FileText(EscapeHtml(heading)) + "</h4>");
        TableHeader(out, record);
        open = true;
        // Ungrouped tables come here: their first data row opens the one table.
        groupStarts = false;
      } else if (!open) {
        TableHeader(out, record);
        open = true;
      }
      TableRow(out, record, row);
    }
    if (open) Line(out, "</table>");
  }
  out += "</body>";
  return out;
}

bool WriteHtmlReport(const ST_HTML_REPORT& record, CString& errorText) {
  const std::string bytes = RenderHtmlReport(record);
  const std::string path = record.strPath.ToUtf8();
  // The temporary file sits in the target's folder so that the rename stays on one file system.
  // Part of a new GUID makes the name unlikely to clash, and O_EXCL below makes a clash fail
  // instead of overwriting a file.
  const std::string temporary = path + ".part-" + CreateGuidString().ToUtf8().substr(1, 8);
  // Trimming comes before the emptiness test, so a system message of nothing but white space also
  // gets the fallback text with the error number.
  auto fail = [&](int code) {
    errorText = FormatSystemMessage(DWORD(code));
    errorText.TrimRight();
    if (errorText.IsEmpty()) errorText.Format(u"The report could not be saved (error %d).", code);
    return false;
  };
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno);
  size_t written = 0;
  // A write may accept fewer bytes than offered, so the loop goes on from where the last one
  // stopped; a call interrupted by a signal is simply repeated.
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is read before close and unlink, which can change it. A write of 0 bytes sets no
      // errno and is reported as EIO.
      const int code = n < 0 ? errno : EIO;
      close(fd);
      unlink(temporary.c_str());
      return fail(code);
    }
    written += size_t(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    const int code = errno;
    unlink(temporary.c_str());
    return fail(code);
  }
  // Compares the size on disk with the rendered bytes before an existing report is replaced; a
  // mismatch has no errno of its own, so EIO stands in.
  if (GetFileSizeOf(CString(temporary)) != int64_t(bytes.size())) {
    unlink(temporary.c_str());
    return fail(EIO);
  }
  // The rename replaces an existing report in one step, so a reader sees either the old file or
  // the complete new one.
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int code = errno;
    unlink(temporary.c_str());
    return fail(code);
  }
  return true;
}

// Looks the target type up in a table of templates; a member pointer names the report field that
// fills each placeholder. A type not in the table leaves the title empty, and RenderHtmlReport
// then writes no main heading.
void FillStatusReportHeadings(const ST_EXPORT_REPORT& report, const CString& dateText, ST_HTML_REPORT& record) {
  struct SubHeading {
    const char16_t* text;
    const char16_t* placeholder;
    const CString ST_EXPORT_REPORT::*value;
  };
  struct Headings {
    int type;
    const char16_t* title;
    std::vector<SubHeading> subHeadings;
  };
  static const Headings kHeadings[] = {
      {REPORT_TARGET_EML, u"Export MSG item on Disk at \"<<DT>>\" save format \".EML\"",
       {{u"Target Folder: <<TF>>", u"<<TF>>", &ST_EXPORT_REPORT::strTargetFolder}}},
      {REPORT_TARGET_PST, u"Export MSG item in PST at \"<<DT>>\"",
       {{u"Target PST: <<PST>>", u"<<PST>>", &ST_EXPORT_REPORT::strPstPath}}},
      {REPORT_TARGET_EXCHANGE, u"Export MSG item to Exchange Server at \"<<DT>>\"",
       {{u"Target Exchange Server: <<EX>>", u"<<EX>>", &ST_EXPORT_REPORT::strExchangeServer},
        {u"Target Mailbox Name: <<MB>>", u"<<MB>>", &ST_EXPORT_REPORT::strMailbox}}},
      {REPORT_TARGET_OFFICE365, u"Export MSG item to Office365 at \"<<DT>>\"",
       {{u"Target Office365 User Name: <<UN>>", u"<<UN>>", &ST_EXPORT_REPORT::strOffice365User}}},
      {REPORT_TARGET_PROFILE, u"Export MSG item to Outlook Profile at \"<<DT>>\"",
       {{u"Target Profile Name: <<PN>>", u"<<PN>>", &ST_EXPORT_REPORT::strProfileName}}},
  };
  // Column 6, the PST path of a PST run, is left out here because it appears as the group heading
  // instead.
  record.columns = {0, 1, 2, 3, 4, 5};
  CString title;
  for (const Headings& headings : kHeadings) {
    if (headings.type != report.nTargetType) continue;
    title = headings.title;
    for (const SubHeading& sub : headings.subHeadings) {
      CString text = sub.text;
      Fill(text, sub.placeholder, report.*sub.value);
      AddSubHeading(record, text);
    }
  }
  // The run's error follows the target lines as one more sub-heading.
  if (!report.strErrorText.IsEmpty()) {
    CString error = u"Export MSG item Error: \"<<ERROR>>\"";
    Fill(error, u"<<ERROR>>", report.strErrorText);
    AddSubHeading(record, error);
  }
  Fill(title, u"<<DT>>", dateText);
  record.strHeading = title;
  record.nGroupColumn = StatusGroupColumn(report);
}

void FillItemReportHeadings(const ST_PROCESS_FOLDER_REPORT* folder, int kind, const CString& dateText,
                            ST_HTML_REPORT& record) {
  // Only failed items have a second column, their status. The other kinds list names alone,
  // matching the columns BuildItemTable makes.
  record.columns = kind == REPORT_KIND_FAILED ? std::vector<int>{0, 1} : std::vector<int>{0};
  AddSubHeading(record, ItemReportLabel(folder));
  CString title = ItemReportTitle(kind);
  Fill(title, u"<<DT>>", dateText);
  record.strHeading = title;
  record.nGroupColumn = -1;
}

CString ReportDateText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // The C locale's names and AM/PM, whatever the desktop's language.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // Hours 0 and 12 both show as 12, and 13 becomes 1: five past midnight reads 12:05 AM, half past
  // one in the afternoon 01:30 PM.
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[64];
  std::snprintf(text, sizeof text, "%s %02d/%02d/%04d %02d:%02d %s", kDays[local.tm_wday % 7], local.tm_mon + 1,
                local.tm_mday, local.tm_year + 1900, hour12, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
  return CString(text);
}

CString AddHtmlExtension(const CString& path) {
  // The dot counts only inside the file name, not as its first character.
  const int dot = path.ReverseFind(u'.');
  // With a slash as separator, "/a.b/report" has its last dot before the name and "/a/.html" has
  // it as the name's first character, so both get the extension added. So does "report.htm", since
  // only html counts.
  if (dot > path.ReverseFind(PATH_SEPARATOR) + 1) {
    CString extension = path.Mid(dot + 1);
    if (extension.MakeLower() == u"html") return path;
  }
  return path + u".html";
}

// Works on the UTF-8 bytes, so a space becomes %20 and é becomes %C3%A9. The bytes are taken as
// unsigned so that the shift gives an index from 0 to 15 into the hex digits.
std::string FileUrlOf(const CString& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path.ToUtf8()) {
    if (IsUnreserved(c)) {
      url += char(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}
