#include "AppTestEnvironment.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/apptrait.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <glib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "FenwoldApp.h"
#include "MainFrame.h"
#include "SearchEMLFolders.h"

namespace {

std::string g_configFolder;
MessageBoxRecorder* g_boxes = nullptr;
std::vector<RecordedBox> g_startupBoxes;
std::unique_ptr<wxEventLoopBase> g_loop;

// A critical message of GTK or GLib is a fault of the program: the test that caused it fails.
void FailOnCritical(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  ADD_FAILURE() << (domain ? domain : "") << "-CRITICAL: " << message;
  g_log_default_handler(domain, level, message, nullptr);
}

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  ADD_FAILURE() << "wx assertion " << cond << " in " << func << " (" << file << ":" << line << "): " << msg;
}


class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    wxApp::SetInstance(new CFenwoldApp);
    int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) {
      GTEST_SKIP() << "no display";
    }
    started_ = true;
    wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler(FailOnAssert);
    for (const char* domain : {"Gtk", "Gdk", "GLib", "GLib-GObject", "GLib-GIO", "GdkPixbuf"})
      g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                        FailOnCritical, nullptr);
    g_boxes = new MessageBoxRecorder;
    g_boxes->Register();
    g_loop.reset(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopBase::SetActive(g_loop.get());
    ASSERT_TRUE(wxTheApp->CallOnInit());
    // Every test starts with the program's start-up finished; what it showed is kept aside.
    ASSERT_TRUE(PumpUntil([] { return TheMainFrame() && TheMainFrame()->IsStartupDone(); }));
    g_startupBoxes = g_boxes->boxes;
    g_boxes->boxes.clear();
  }
  void TearDown() override {
    if (!started_) return;
    if (wxWindow* top = wxTheApp->GetTopWindow()) top->Destroy();
    PumpUntil([] { return false; }, 200);
    wxTheApp->OnExit();
    g_boxes->Unregister();
    delete g_boxes;
    wxEventLoopBase::SetActive(nullptr);
    g_loop.reset();
    wxEntryCleanup();
  }

 private:
  bool started_ = false;
};

}  // namespace

int MessageBoxRecorder::Enter(wxDialog* dialog) {
  if (dynamic_cast<CSearchEMLFolders*>(dialog) && !runAddDialog) {
    ++addDialogsCancelled;
    return wxID_CANCEL;
  }
  if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
    // GTK's file dialog passes here twice as it starts: once for itself, once as a dialog.
    if (files == fileDialogShown) return wxID_NONE;
    ++fileDialogs;
    if (savePath.empty()) return wxID_CANCEL;
    // GTK's chooser takes a path only once it is shown: the dialog runs, is given the path and
    // ends with OK as the user's choice would end it.
    fileDialogShown = files;
    const wxString path = wxString::FromUTF8(savePath);
    WhenModal(files, [this, files, path] {
      files->SetPath(path);
      PumpUntil([&] { return files->GetPath() == path; }, 5000);
      fileDialogShown = nullptr;
      files->EndModal(wxID_OK);
    });
    return wxID_NONE;
  }
  auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
  if (!box) return wxID_NONE;
  boxes.push_back({box->GetMessage().utf8_string(), box->GetTitle().utf8_string(), box->GetMessageDialogStyle()});
  if (whileOpen) whileOpen();
  return showBoxes ? wxID_NONE : answer;
}

MessageBoxRecorder& Boxes() { return *g_boxes; }

const std::vector<RecordedBox>& StartupBoxes() { return g_startupBoxes; }

CMainFrame* TheMainFrame() { return AfxGetApp()->GetMainFrame(); }

std::string ConfigFolder() { return g_configFolder; }

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    wxTheApp->ProcessPendingEvents();
    // Inside a modal dialog its own loop runs and serves; outside, the test's loop.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop || !loop->IsRunning()) loop = g_loop.get();
    while (loop->Pending()) loop->Dispatch();
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void WhenReady(std::function<bool()> ready, std::function<void()> fn, int timeoutMs, const char* what) {
  auto* timer = new wxTimer;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  timer->Bind(wxEVT_TIMER, [=](wxTimerEvent&) {
    const bool isReady = ready();
    if (!isReady && std::chrono::steady_clock::now() < end) return;
    timer->Stop();
    // The timer, and this handler with it, may be deleted while fn runs a loop of its own.
    const std::function<void()> call = fn;
    const std::string failure = what;
    wxTheApp->CallAfter([timer] { delete timer; });
    if (isReady) call();
    else ADD_FAILURE() << failure;
  });
  timer->Start(5);
}

void SaveScreenshot(wxWindow* window, const char* name) {
  PumpUntil([] { return false; }, 300);
  const wxRect area = window->GetScreenRect();
  wxBitmap shot(area.width, area.height);
  {
    wxMemoryDC memory(shot);
    wxScreenDC screen;
    memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
  }
  const std::filesystem::path file = std::filesystem::current_path() / name;
  ASSERT_TRUE(shot.SaveFile(file.string(), wxBITMAP_TYPE_PNG));
  std::cout << "screenshot: " << file.string() << "\n";
}

void WhenModal(wxDialog* dialog, const std::function<void()>& fn, int triesLeft) {
  wxTheApp->CallAfter([dialog, fn, triesLeft] {
    if (dialog->IsModal()) fn();
    else if (triesLeft > 0) WhenModal(dialog, fn, triesLeft - 1);
    else ADD_FAILURE() << "the dialog never ran";
  });
}

int RunModal(wxDialog& dialog, const std::function<void()>& driver, int timeoutMs) {
  wxTimer guard;
  guard.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) {
    ADD_FAILURE() << "dialog still open at the time limit";
    if (dialog.IsModal()) dialog.EndModal(wxID_ABORT);
  });
  guard.StartOnce(timeoutMs);
  dialog.CallAfter(driver);
  return dialog.ShowModal();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Private configuration and temporary folders: settings, the instance lock, themes, the scratch
  // PST and the preview pages of this run only, so that test processes can run side by side.
  // APP_TESTS_CONFIG_HOME names a folder kept across runs instead (tests over two program runs).
  const char* kept = std::getenv("APP_TESTS_CONFIG_HOME");
  char pattern[] = "/tmp/app_tests_XXXXXX";
  if (kept) {
    g_configFolder = kept;
    std::filesystem::create_directories(g_configFolder);
  } else if (const char* folder = mkdtemp(pattern)) {
    g_configFolder = folder;
  }
  setenv("XDG_CONFIG_HOME", g_configFolder.c_str(), 1);
  // The temporary folder is made below TMPDIR; APP_TESTS_KEEP_TMPDIR keeps the caller's.
  if (!std::getenv("APP_TESTS_KEEP_TMPDIR")) setenv("TMPDIR", g_configFolder.c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 0);  // no accessibility bus: a faster start
  ::testing::AddGlobalTestEnvironment(new WxEnvironment);
  const int result = RUN_ALL_TESTS();
  std::error_code error;
  if (!kept) std::filesystem::remove_all(g_configFolder, error);
  return result;
}
