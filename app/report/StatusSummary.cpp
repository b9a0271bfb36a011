/*
 * Composes the status summary as a list of coloured pieces that the dialog appends in order. One
 * completion line comes first, chosen by priority, followed by the target's title and values and
 * then the outcome. Pieces only describe text, colour and line starts, so nothing here depends on
 * a window.
 */
#include "StatusSummary.h"

namespace {

void TargetPieces(const ST_EXPORT_REPORT& report, std::vector<ST_SUMMARY_PIECE>& pieces) {
  auto title = [&](const char16_t* text) { pieces.push_back({text, kSummaryGreen, true}); };
  // A value is two pieces: a green label on a new line and the black text, which continues that
  // line. An empty value still leaves its label.
  auto value = [&](const char16_t* label, const CString& text) {
    pieces.push_back({label, kSummaryGreen, true});
    pieces.push_back({text, kSummaryBlack, false});
  };
  switch (report.nTargetType) {
    case REPORT_TARGET_EML:
      title(u"Export MSG items into EML");
      value(u"Target Folder :  ", report.strTargetFolder);
      break;
    case REPORT_TARGET_PST:
      title(u"Export MSG items into PST");
      value(u"Target PST :  ", report.strPstPath);
      break;
    case REPORT_TARGET_EXCHANGE:
      title(u"Export MSG items into Live Exchange");
      value(u"Target Exchange Name :  ", report.strExchangeServer);
      value(u"Mailbox Name :  ", report.strMailbox);
      break;
    case REPORT_TARGET_OFFICE365:
      title(u"Export MSG items into Office 365");
      value(u"Office 365 Mailbox Name :  ", report.strOffice365User);
      break;
    case REPORT_TARGET_PROFILE:
      title(u"Export MSG items into Selected Profile");
      value(u"Target Profile :  ", report.strProfileName);
      break;
    default: break;
  }
}

}  // namespace

bool HasFailedItems(const ST_EXPORT_REPORT& report) {
  if (!report.pFolderReports) return false;
  for (const ST_PROCESS_FOLDER_REPORT& folder : *report.pFolderReports)
    if (folder.nFailedItems > 0) return true;
  return false;
}

std::vector<ST_SUMMARY_PIECE> BuildStatusSummary(const ST_EXPORT_REPORT* report, bool stoppedByUser) {
  std::vector<ST_SUMMARY_PIECE> pieces;
  // The first match wins: a stop by the user hides a run error, and a run error hides failed
  // items.
  if (stoppedByUser) {
    pieces.push_back({u"Process stopped by the user.", kSummaryRed});
  } else if (report && !report->strErrorText.IsEmpty()) {
    pieces.push_back({u"Export Process Failed", kSummaryRed});
  } else if (report && HasFailedItems(*report)) {
    pieces.push_back({u"Process completed, but some items failed.", kSummaryRed});
  } else {
    pieces.push_back({u"Process completed successfully.", kSummaryBlack});
  }
  if (!report) return pieces;
  // An empty piece that starts a new line; followed by another such piece, it shows as one blank
  // line.
  const ST_SUMMARY_PIECE blank{u"", kSummaryBlack, true};
  pieces.push_back(blank);
  TargetPieces(*report, pieces);
  pieces.push_back(blank);
  // The error text takes the place of the count line, so a failed run shows no item numbers.
  if (!report->strErrorText.IsEmpty()) {
    pieces.push_back({report->strErrorText, kSummaryRed});
    return pieces;
  }
  // The total is filled in first, then the processed count: 120 found and 118 processed read
  // "Process 118 of 120 Item".
  CString count = u"Process <<S>> of <<T>> Item", number;
  number.Format(u"%d", report->nFoundItems);
  count.Replace(u"<<T>>", number);
  number.Format(u"%d", report->nProcessedItems);
  count.Replace(u"<<S>>", number);
  pieces.push_back({count, kSummaryGreen});
  pieces.push_back(blank);
  return pieces;
}
