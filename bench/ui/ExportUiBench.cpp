// An export through the program's "Export Item" dialog, timed against the same run without
// windows, under a display (xvfb-run -a -s "-screen 0 1600x1000x24" export_ui_bench):
//  1. 10,000 message files (links to the readable corpus files) exported to a PST file by a run
//     started without windows, then through the dialog, which paints the progress meanwhile, then
//     without windows again; the dialog run's throughput as a share of the windowless runs' mean
//     (target: at least 90%);
//  2. during the dialog run, a timer event posted every 20 ms and the delay until the window
//     handles it (target: 99th percentile within 50 ms), and the time from pressing "Stop" until
//     the stop question is shown (target: within 100 ms);
//  3. the "Report" dialog with 10,000 item rows: opening until its loop runs, and the HTML save
//     (target: each under 1 s).
// Figures are reported, not judged; it exits non-zero only when it could not run.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "AppTestEnvironment.h"
#include "DlgExportError.h"
#include "DlgExportMBOXItem.h"
#include "DlgExportProgress.h"
#include "DlgShowReport.h"
#include "ExportRun.h"
#include "HtmlReport.h"
#include "MainFrame.h"
#include "MessageWindow.h"
#include "ReportTable.h"
#include "TargetPanels.h"
#include "WindowMessages.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kMessages = 10000;

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(DP_CORPUS_DIR)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || entry.path().extension() != ".msg") continue;
    if (name.starts_with("clusterfuzz") || name == "unknown_properties.msg") continue;
    if (entry.file_size() > 200 * 1024) continue;  // typical mail, not the giant fixtures
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST(ExportUiBench, DialogRunAgainstWindowlessRun) {
  const fs::path root = fs::temp_directory_path() / ("export-ui-bench-" + std::to_string(getpid()));
  const fs::path source = root / "src";
  fs::create_directories(source);
  const std::vector<fs::path> corpus = CorpusFiles();
  ASSERT_FALSE(corpus.empty());
  for (int i = 0; i < kMessages; ++i) {
    const fs::path& file = corpus[size_t(i) % corpus.size()];
    const fs::path link = source / (std::to_string(i) + "-" + file.filename().string());
    std::error_code error;
    fs::create_hard_link(file, link, error);
    if (error) fs::copy_file(file, link);
  }
  std::vector<ST_MSG_ITEM_FOLDER_INFO> folders{{CString(source.string()), u"Bench", nullptr}};
  CMainFrame* frame = TheMainFrame();

  // 1a. Without windows, before and after the dialog's run: the scratch store through which
  // files are read grows with every run, so the dialog run is compared with the mean of both.
  auto runWithoutWindows = [&](const char* folderName, double& ms) {
    ST_EXPORT_REPORT report;
    g_pExportReport = &report;
    bool done = false;
    HWND notify = CreateMessageWindow([&](UINT message, WPARAM, LPARAM) -> LRESULT {
      if (message == WM_EXPORT_RUN_DONE) done = true;
      return 0;
    });
    ST_EXPORT_RUN_START start;
    start.choices.nExportType = EXPORT_TYPE_PST;
    start.choices.pst.strTargetFolder = CString((root / folderName).string());
    fs::create_directories(root / folderName);
    start.choices.pst.strFileName = u"Bench";
    start.choices.pst.strStoreName = u"Bench";
    start.choices.folders = folders;
    start.pReadSession = &frame->GetSession();
    start.pRunState = std::make_shared<CExportRunState>();
    start.pProgress = std::make_shared<CExportProgress>();
    start.hNotifyWnd = notify;
    const Clock::time_point begin = Clock::now();
    EXPECT_TRUE(StartExportRun(std::move(start)));
    PumpUntil([&] { return done; }, 600000);
    ms = MsBetween(begin, Clock::now());
    DestroyWindow(notify);
    g_pExportReport = nullptr;
    std::printf("   windowless run: %d items in %.0f ms = %.0f items/s\n", report.nProcessedItems, ms,
                report.nProcessedItems * 1000.0 / ms);
    return report.nProcessedItems;
  };
  double beforeMs = 0, afterMs = 0;
  std::printf("1. exports of %d messages to a PST file\n", kMessages);
  const int headlessItems = runWithoutWindows("before", beforeMs);

  // 1b and 2. Through the dialog, with input delays sampled and Stop pressed near the end (and
  // answered No).
  Boxes().answer = wxID_NO;  // the stop question is answered No as soon as it shows
  FolderInfoList checked{&folders[0]};
  std::vector<double> delays;
  double dialogMs = 0, questionMs = -1;
  int dialogItems = 0;
  {
    CDlgExportMBOXItem dialog(frame, EXPORT_TYPE_PST, &frame->GetSession(), checked);
    fs::create_directories(root / "dialog");
    WhenShown<CDlgExportMBOXItem>([&](CDlgExportMBOXItem* shown) {
      auto* folder = dynamic_cast<wxTextCtrl*>(shown->GetTargetPanel(1)->FindWindow(1017));
      folder->ChangeValue(wxString::FromUTF8((root / "dialog").string()));
      // The status dialog at the end is closed at once.
      WhenShown<CDlgExportError>([](CDlgExportError* status) { status->EndModal(wxID_CANCEL); }, 600000);
      wxTimer probe;
      Clock::time_point posted;
      bool waiting = false;
      probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (waiting) return;
        waiting = true;
        posted = Clock::now();
        wxTheApp->CallAfter([&] {
          delays.push_back(MsBetween(posted, Clock::now()));
          waiting = false;
        });
      });
      const Clock::time_point runStart = Clock::now();
      wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
      shown->GetButton(1)->GetEventHandler()->ProcessEvent(press);
      probe.Start(20);
      bool stopped = false;
      PumpUntil([&] {
        const wxString count = shown->GetProgressPanel()->GetCountLine()->GetLabel();
        const int of = count.Find(" of ");
        if (!stopped && of >= 0 && wxAtoi(count.Mid(size_t(of) + 4)) >= kMessages * 9 / 10) {
          stopped = true;
          const Clock::time_point pressed = Clock::now();
          wxCommandEvent stop(wxEVT_BUTTON, wxID_CANCEL);
          shown->GetButton(2)->GetEventHandler()->ProcessEvent(stop);
          questionMs = MsBetween(pressed, Clock::now());  // shown and answered within the press
        }
        return !shown->IsRunning();
      }, 600000);
      probe.Stop();
      dialogMs = MsBetween(runStart, Clock::now());
      dialogItems = shown->GetReport()->nProcessedItems;
      WhenReady([] { return ShownDialog<CDlgExportError>() == nullptr; }, [shown] { shown->EndModal(wxID_CANCEL); },
                10000, "the status dialog stayed open");
    });
    dialog.ShowModal();
  }
  std::printf("   dialog run: %d items in %.0f ms = %.0f items/s\n", dialogItems, dialogMs, dialogItems * 1000.0 / dialogMs);
  runWithoutWindows("after", afterMs);
  const double headlessMs = (beforeMs + afterMs) / 2;
  std::printf("   the dialog run's throughput: %.0f%% of the windowless runs' mean (target: at least 90%%)\n",
              100.0 * (dialogItems / dialogMs) / (headlessItems / headlessMs));
  std::printf("2. input during the run: %zu samples, median %.1f ms, p99 %.1f ms, max %.1f ms (target: p99 within 50 ms)\n",
              delays.size(), Percentile(delays, 0.5), Percentile(delays, 0.99), Percentile(delays, 1.0));
  std::printf("   Stop pressed to question shown and answered: %.1f ms (target: shown within 100 ms)\n", questionMs);

  // 3. The item report of 10,000 rows.
  ST_PROCESS_FOLDER_REPORT folder;
  folder.strFolderName = CString(source.string());
  for (int i = 0; i < kMessages; ++i) {
    folder.lstExportedItems.push_back(CString(std::to_string(i) + "-message.msg"));
    ++folder.nTotalItems;
  }
  double openMs = 0;
  {
    CDlgShowReport items(frame);
    items.m_pFolderReport = &folder;
    items.m_nKind = REPORT_KIND_EXPORTED;
    const Clock::time_point openStart = Clock::now();
    items.CallAfter([&] {
      openMs = MsBetween(openStart, Clock::now());
      items.EndModal(wxID_CANCEL);
    });
    items.ShowModal();
  }
  const CReportTable table = BuildItemTable(&folder, REPORT_KIND_EXPORTED, 560);
  ST_HTML_REPORT record;
  record.pTable = &table;
  FillItemReportHeadings(&folder, REPORT_KIND_EXPORTED, ReportDateText(std::time(nullptr)), record);
  record.strPath = CString((root / "items.html").string());
  CString error;
  const Clock::time_point saveStart = Clock::now();
  ASSERT_TRUE(WriteHtmlReport(record, error)) << error.ToUtf8();
  const double saveMs = MsBetween(saveStart, Clock::now());
  std::printf("3. report of %d item rows: opened in %.0f ms, HTML saved in %.0f ms (%.0f KB) (target: each under 1000 ms)\n",
              kMessages, openMs, saveMs, double(fs::file_size(root / "items.html")) / 1024);
  fs::remove_all(root);
}
