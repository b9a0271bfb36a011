// The program's own windows, driven as the GUI tests drive them, timed:
//  1. a folder of 5,000 message files (copies of the readable corpus files, made in the run's
//     private temporary folder) selected in the folder tree, until the "Item Progress" dialog
//     has closed and the item list has painted its rows; rows per second;
//  2. 50 rows of different messages selected one after another, each until the preview's web
//     view has finished loading the converted message; median and 90th percentile.
// Run under a display:  xvfb-run -a -s "-screen 0 1600x1000x24" ui_bench
// Exits non-zero only when it could not run (no display, no corpus, no rows); timings are
// reported, not judged. A watchdog ends the process after five minutes.
#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AppTestEnvironment.h"
#include "FoldersTree.h"
#include "ItemView.h"
#include "MainFrame.h"
#include "PreviewView.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMessageCount = 5000;
constexpr int kFolderRuns = 1;
constexpr int kPreviewRows = 50;
constexpr auto kWatchdogLimit = std::chrono::minutes(5);
constexpr int kPageLoadLimitMs = 5000;

bool g_measured = false;  // both measurements ran
std::vector<std::string> g_assertions;  // wx assertions met while measuring

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Ends the whole process if the benchmark is still running at the limit, so that a stuck window
// cannot hang the run; the folder of copies goes first.
class Watchdog {
 public:
  Watchdog(Clock::duration limit, fs::path scratch)
      : thread_([this, limit, scratch = std::move(scratch)] {
          std::unique_lock lock(mutex_);
          if (!stopped_.wait_for(lock, limit, [this] { return done_; })) {
            std::fflush(stdout);
            std::fprintf(stderr, "ui_bench: still running after the time limit, aborted\n");
            std::error_code error;
            fs::remove_all(scratch, error);
            std::_Exit(2);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    stopped_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool done_ = false;
  std::thread thread_;
};

// Fails the run when the benchmark did not get to measure (e.g. no display: the program's
// environment then skips every test, which on its own would end with success).
class RanCheck : public ::testing::EmptyTestEventListener {
  void OnEnvironmentsTearDownStart(const ::testing::UnitTest&) override {
    if (!g_measured) ADD_FAILURE() << "ui_bench could not run (no display, no corpus or no rows)";
  }
};

const bool g_ranCheckInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new RanCheck);
  return true;
}();

// The corpus files meant to be read: the deliberately damaged ones are left out.
std::vector<fs::path> ReadableCorpusFiles(const fs::path& corpus) {
  std::vector<fs::path> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(corpus, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!it->is_regular_file() || it->path().extension() != ".msg") continue;
    if (name.starts_with("clusterfuzz") || name == "unknown_properties.msg") continue;
    if (!std::ifstream(it->path(), std::ios::binary)) continue;
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Copy i is named "NNNN-<original name>", so the original can be told from the row's file name.
std::string CopyName(int index, const fs::path& original) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04d-", index);
  return prefix + original.filename().string();
}

std::string OriginalName(const std::string& copyPath) {
  const std::string name = fs::path(copyPath).filename().string();
  const size_t dash = name.find('-');
  return dash == std::string::npos ? name : name.substr(dash + 1);
}

// A wx assertion is the program's fault, not the benchmark's: it is noted and reported at the end
// instead of failing the run.
void NoteAssertion(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  g_assertions.push_back((cond + " in " + func + " (" + file + ":" + wxString::Format("%d", line) + "): " + msg)
                             .utf8_string());
}

// Notes assertions instead of failing while it lives.
class AssertionsNoted {
 public:
  AssertionsNoted() : previous_(wxSetAssertHandler(NoteAssertion)) {}
  ~AssertionsNoted() { wxSetAssertHandler(previous_); }

 private:
  wxAssertHandler_t previous_;
};

void MakeFolder(const fs::path& folder, const std::vector<fs::path>& sources) {
  fs::create_directories(folder);
  for (int i = 0; i < kMessageCount; ++i) {
    const fs::path& source = sources[size_t(i) % sources.size()];
    fs::copy_file(source, folder / CopyName(i, source), fs::copy_options::overwrite_existing);
  }
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t rank = size_t(share * double(values.size()) + 0.999999);
  rank = std::clamp<size_t>(rank, 1, values.size());
  return values[rank - 1];
}

std::string LoadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

// Selects the row as a click does: the selection, then the button's release.
void ClickRow(CFwItemList* list, int row) {
  list->SelectRow(row);
  wxMouseEvent release(wxEVT_LEFT_UP);
  release.SetEventObject(list->GetGridWindow());
  list->GetGridWindow()->GetEventHandler()->ProcessEvent(release);
}

struct FolderRun {
  int rows = 0;
  double lastRowMs = 0;  // selection to the last row added (the walk's end)
  double shownMs = 0;    // selection to the dialog closed and the list painted
};

class UiBench : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = TheMainFrame();
    ASSERT_NE(frame_, nullptr);
    tree_ = frame_->GetFoldersTree();
    list_ = frame_->GetItemView()->GetList();
    folder_ = fs::path(ConfigFolder()) / "bench-messages";
  }

  // Selects the folder in the tree (from the root, so that the selection changes) and times it.
  FolderRun SelectFolder(const wxTreeItemId& item) {
    tree_->SelectItem(tree_->GetRootItem());
    PumpUntil([] { return false; }, 200);
    FolderRun run;
    int seenRows = 0;
    Clock::time_point lastChange;
    wxTimer poll;  // runs inside the dialog's modal loop: notes when the row count last grew
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      const int rows = list_->GetNumberRows();
      if (rows != seenRows) {
        seenRows = rows;
        lastChange = Clock::now();
      }
    });
    const Clock::time_point start = Clock::now();
    lastChange = start;
    poll.Start(1);
    tree_->SelectItem(item);  // returns once "Item Progress" has closed
    poll.Stop();
    list_->Update();  // paints the refreshed rows now
    run.shownMs = MsBetween(start, Clock::now());
    run.rows = list_->GetNumberRows();
    run.lastRowMs = seenRows == run.rows ? MsBetween(start, lastChange) : run.shownMs;
    return run;
  }

  CMainFrame* frame_ = nullptr;
  CFwFoldersTree* tree_ = nullptr;
  CFwItemList* list_ = nullptr;
  fs::path folder_;
};

TEST_F(UiBench, FolderSelectionAndPreview) {
  Watchdog watchdog(kWatchdogLimit, folder_);
  const AssertionsNoted noted;
  std::printf("ui_bench: %u processors, load average %s at the start\n", std::thread::hardware_concurrency(),
              LoadAverage().c_str());

  // The folder of messages.
  const std::vector<fs::path> sources = ReadableCorpusFiles(DP_CORPUS_DIR);
  ASSERT_FALSE(sources.empty()) << "no readable .msg files in " << DP_CORPUS_DIR;
  const Clock::time_point copyStart = Clock::now();
  MakeFolder(folder_, sources);
  std::printf("folder: %d copies of %zu corpus files in %s (%.0f ms to make)\n", kMessageCount, sources.size(),
              folder_.c_str(), MsBetween(copyStart, Clock::now()));

  FolderInfoList added{new ST_MSG_ITEM_FOLDER_INFO{CString(folder_.string()), u"Bench\\Messages", nullptr}};
  tree_->AddFolders(added);
  DeleteFolderInfoList(added);
  const wxTreeItemId item(tree_->GetFolderList().back()->hTreeItem);
  ASSERT_TRUE(item.IsOk());

  // 1. Selecting the folder.
  std::printf("\n1. Selecting the folder in the tree until the last row shows (dialog closed, list painted)\n");
  std::fflush(stdout);
  std::vector<double> shown;
  for (int i = 1; i <= kFolderRuns; ++i) {
    const FolderRun run = SelectFolder(item);
    ASSERT_GT(run.rows, 0) << "no rows were listed";
    shown.push_back(run.shownMs);
    std::printf("   run %d: %d rows, last row added at %.0f ms, shown at %.0f ms: %.0f rows/s "
                "(%.0f rows/s up to the last row added)\n",
                i, run.rows, run.lastRowMs, run.shownMs, run.rows * 1000.0 / run.shownMs,
                run.rows * 1000.0 / std::max(run.lastRowMs, 1.0));
  }
  const int rows = list_->GetNumberRows();
  const double medianShown = Percentile(shown, 0.5);
  std::printf("   median of %d run(s): %.0f ms for %d rows = %.0f rows/s (target: at least 1,000 rows/s)\n",
              kFolderRuns, medianShown, rows, rows * 1000.0 / medianShown);
  std::fflush(stdout);

  // 2. Previewing rows of 50 different messages.
  std::printf("\n2. Selecting a row until the preview has loaded the converted message\n");
  std::vector<int> chosen;
  std::set<std::string> originals;
  for (int row = 0; row < rows && int(chosen.size()) < kPreviewRows; ++row) {
    if (originals.insert(OriginalName(list_->GetCellText(row, ITEM_LIST_FILE_NAME).ToUtf8())).second)
      chosen.push_back(row);
  }
  // With fewer distinct messages than wanted, further copies make up the number.
  for (int row = 0; row < rows && int(chosen.size()) < kPreviewRows; ++row) {
    if (std::find(chosen.begin(), chosen.end(), row) == chosen.end()) chosen.push_back(row);
  }

  CBrowserView* browser = frame_->GetPreviewView()->GetItemPage()->GetBrowser();
  bool loaded = false;
  Clock::time_point loadedAt;
  browser->GetWebView()->Bind(wxEVT_WEBVIEW_LOADED, [&](wxWebViewEvent& event) {
    event.Skip();
    loadedAt = Clock::now();
    loaded = true;
  });
  std::vector<double> convertMs, previewMs;
  int notShown = 0;
  std::printf("   %5s %9s %10s %10s  %s\n", "row", "size KB", "convert ms", "shown ms", "message");
  for (int row : chosen) {
    PumpUntil([] { return false; }, 20);  // the previous page painted, nothing pending
    const std::string file = list_->GetCellText(row, ITEM_LIST_FILE_NAME).ToUtf8();
    std::error_code error;
    const double kb = double(fs::file_size(file, error)) / 1024.0;
    const CString previous = browser->GetShownFile();
    const size_t assertionsBefore = g_assertions.size();
    loaded = false;
    const Clock::time_point start = Clock::now();
    ClickRow(list_, row);
    const Clock::time_point converted = Clock::now();
    // A message that could not be converted leaves the previous page in place.
    const bool newPage = browser->GetShownFile() != previous && !browser->GetShownFile().IsEmpty();
    const bool ok = newPage && PumpUntil([&] { return loaded; }, kPageLoadLimitMs);
    if (!ok) {
      ++notShown;
      std::printf("   %5d %9.0f %10.1f %10s  %s\n", row, kb, MsBetween(start, converted),
                  newPage ? "not loaded" : "no page", OriginalName(file).c_str());
      if (g_assertions.size() > assertionsBefore) std::printf("         (a wx assertion while previewing this row)\n");
      continue;
    }
    convertMs.push_back(MsBetween(start, converted));
    previewMs.push_back(MsBetween(start, loadedAt));
    std::printf("   %5d %9.0f %10.1f %10.1f  %s\n", row, kb, convertMs.back(), previewMs.back(),
                OriginalName(file).c_str());
    if (g_assertions.size() > assertionsBefore) std::printf("         (a wx assertion while previewing this row)\n");
  }
  ASSERT_FALSE(previewMs.empty()) << "no row was previewed";
  std::printf("   %zu rows shown (%d not shown): selection to preview loaded median %.1f ms, p90 %.1f ms, "
              "max %.1f ms (target: under 100 ms)\n",
              previewMs.size(), notShown, Percentile(previewMs, 0.5), Percentile(previewMs, 0.9),
              *std::max_element(previewMs.begin(), previewMs.end()));
  std::printf("   of which the selection handler (header, conversion, page handed to the view): median %.1f ms, "
              "p90 %.1f ms\n",
              Percentile(convertMs, 0.5), Percentile(convertMs, 0.9));
  std::printf("\n%zu wx assertions while measuring\n", g_assertions.size());
  for (const std::string& text : std::set<std::string>(g_assertions.begin(), g_assertions.end()))
    std::printf("   %s\n", text.c_str());
  std::printf("load average %s at the end\n", LoadAverage().c_str());
  std::fflush(stdout);
  g_measured = true;
}

}  // namespace
