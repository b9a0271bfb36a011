// The mailbox and public-folder picker through its real window, run as the export's worker runs
// it: a logon on a worker thread, the picker shown on the GUI thread while the worker waits.
// Accounts and a profile come from the library's settings file, with local stores.
#include <gtest/gtest.h>
#include <glib.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <thread>

#include "AppTestEnvironment.h"
#include "DlgPFMailboxSelection.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "RdoCalls.h"
#include "ReportGrid.h"
#include "StoreListCache.h"
#include "TargetSession.h"
#include "WxText.h"

namespace {
namespace fs = std::filesystem;

// Outlook lists ann before bob, and ann's section also names an archive and a public store, so its
// mailbox picker shows three rows: Ann, her archive, Bob. Solo gives one row. SetUp writes this
// text afresh for each test, and a test may overwrite the file later.
const char kSettings[] = R"(
[profile Outlook]
account = ann@example.com
account = bob@example.com

[profile Solo]
account = solo@example.com

[account ann@example.com]
name = Mailbox - Ann Example
server = mail.example.com
store = memory:picker-ann
archive = memory:picker-ann-archive
public = memory:picker-public

[account bob@example.com]
name = Mailbox - Bob Example
store = memory:picker-bob

[account solo@example.com]
name = Mailbox - Solo
store = memory:picker-solo
)";

const wxString kAnn = "Mailbox - Ann Example";
// The settings hold no such name. The picker is expected to show an archive as "Online Archive - "
// followed by the account's name.
const wxString kAnnArchive = "Online Archive - Mailbox - Ann Example";
const wxString kBob = "Mailbox - Bob Example";

using Driver = std::function<void(CDlgPFMailboxSelection&)>;

// Runs the test's driver inside the picker's modal loop, and ends a picker left open too long.
class PickerDriverHook : public wxModalDialogHook {
 public:
  // May be empty; the picker must then close by itself, or the guard timer ends it.
  Driver driver;
  // Counts pickers only, over the whole test and not per run, so a test with three exports expects
  // 3.
  int shown = 0;

 protected:
  // wx calls this at the start of each ShowModal in the process, before the dialog's loop runs.
  // Dialogs other than the picker pass through untouched.
  int Enter(wxDialog* dialog) override {
    auto* picker = dynamic_cast<CDlgPFMailboxSelection*>(dialog);
    if (!picker) return wxID_NONE;
    ++shown;
    // Every picker binds one more handler to the same timer. wx tries the latest bound first and
    // stops there because the handler does not call Skip(), so an older handler, holding a picker
    // that has closed, is not reached.
    m_guard.Bind(wxEVT_TIMER, [picker](wxTimerEvent&) {
      ADD_FAILURE() << "picker still open at the time limit";
      if (picker->IsModal()) picker->EndModal(wxID_ABORT);
    });
    // Shorter than the 30 s that RunPicker waits, so a stuck picker is ended first and the worker
    // thread can still return and be joined.
    m_guard.StartOnce(20000);
    // The driver is put off until the modal loop handles pending events. Called directly from here
    // it would find a picker that is not yet modal.
    picker->CallAfter([this, picker] {
      if (driver) driver(*picker);
    });
    // wxID_NONE lets ShowModal go on; any other value would become its result without the dialog
    // being shown.
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    if (dynamic_cast<CDlgPFMailboxSelection*>(dialog)) m_guard.Stop();
  }

 private:
  wxTimer m_guard;
};

// Points at the running test's list, and is null between tests. It is a global because the log
// handler is a plain C callback.
std::vector<std::string>* g_gtkMessages = nullptr;

void RecordGtkMessage(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  // GLib passes a null domain for messages logged without one, hence the empty string in its
  // place.
  if (g_gtkMessages) g_gtkMessages->push_back(std::string(domain ? domain : "") + ": " + message);
  g_log_default_handler(domain, level, message, nullptr);
}

// What the picker shows.
std::vector<wxString> ShownNames(CDlgPFMailboxSelection& picker) {
  std::vector<wxString> names;
  const CReportGrid* grid = picker.GetGrid();
  for (int row = 0; row < grid->GetNumberRows(); ++row) names.push_back(grid->GetCellValue(row, 0));
  return names;
}

// Serves events from inside the picker's modal loop until done() or the time is up.
bool PumpInModal(const std::function<bool()>& done, int timeoutMs = 10000) {
  // The driver runs inside an event handler of the picker's loop, so that loop serves nothing
  // until the driver returns. This function serves queued calls and native events in its place,
  // and checks done() before the deadline on each round.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    wxTheApp->ProcessPendingEvents();
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (loop && loop->IsRunning() && loop->Pending()) loop->Dispatch();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Waits until the list is on screen.
void WaitForList(CDlgPFMailboxSelection& picker) {
  // Needs at least one row: a picker whose list stays empty fails here after the default 10 s.
  EXPECT_TRUE(PumpInModal([&] { return picker.IsShownOnScreen() && picker.GetGrid()->GetNumberRows() > 0; }));
}

// The caption, label and column heading of the mode.
void ExpectTexts(CDlgPFMailboxSelection& picker, const wxString& title, const wxString& label, const wxString& column) {
  EXPECT_EQ(picker.GetTitle(), title);
  EXPECT_EQ(picker.GetPromptLabel()->GetLabel(), label);
  EXPECT_EQ(picker.GetGrid()->GetColLabelValue(0), column);
  EXPECT_EQ(picker.GetFilter()->GetHint(), "<all>");
}

// Sends the click straight to the button's handler, so all its effects are in place on return and
// the caller can check them without pumping. A missing button ends only this helper, not the test.
void Click(wxDialog& dialog, int id) {
  wxWindow* button = dialog.FindWindow(id);
  ASSERT_NE(button, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

// Selects the row showing `name` and presses OK.
void Choose(CDlgPFMailboxSelection& picker, const wxString& name) {
  // Rows are read as shown at this moment, from row 0, so the index found is also the grid row,
  // even when a filter hides some names.
  const std::vector<wxString> shown = ShownNames(picker);
  const auto found = std::find(shown.begin(), shown.end(), name);
  ASSERT_NE(found, shown.end()) << name;
  picker.GetGrid()->SelectRow(int(found - shown.begin()));
  Click(picker, wxID_OK);
}

// Tells which mailbox the picker or the logon left as the target: the name of the store that holds
// the export root, or an empty string when there is no root.
CString StoreOfRoot(const CTargetSession& session) {
  return session.GetExportRoot().IsEmpty() ? CString() : RdoGetStoreName(RdoGetFolderStore(session.GetExportRoot()));
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  // A file that does not exist gives an empty vector, so comparing with CacheBytes also fails when
  // no cache was written.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cache file's form of the names: a 4-byte count, then FF FE FF, a one-byte length and the
// UTF-16LE code units of each (the names here are short and ASCII).
std::vector<uint8_t> CacheBytes(const std::vector<wxString>& names) {
  // For example, kBob has 21 characters and takes 4 + 42 = 46 bytes. Ann, her 38-character archive
  // and Bob together give 4 + 46 + 80 + 46 = 176 bytes.
  std::vector<uint8_t> bytes = {uint8_t(names.size()), 0, 0, 0};
  for (const wxString& name : names) {
    bytes.insert(bytes.end(), {0xFF, 0xFE, 0xFF, uint8_t(name.length())});
    for (wxUniChar ch : name) bytes.insert(bytes.end(), {uint8_t(ch.GetValue()), 0});
  }
  return bytes;
}

// Gives each test an empty folder holding both the settings file and the data home, reached
// through environment variables, so no store list survives from one test to the next. A GTK or
// GLib warning logged during a test fails it in TearDown.
class MailboxPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; removing the folder
    // first clears what an earlier run with the same id left.
    folder_ = fs::temp_directory_path() / ("mailbox-picker-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    settings_ = folder_ / "drevik-mapi.ini";
    WriteSettings(kSettings);
    setenv("DREVIK_MAPI_SETTINGS", settings_.c_str(), 1);
    // An empty oldDataHome_ stands for "was not set", and TearDown then unsets the variable
    // instead of restoring it.
    if (const char* data = std::getenv("XDG_DATA_HOME")) oldDataHome_ = data;
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    g_gtkMessages = &gtkMessages_;
    const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
    for (const char* domain : {"Gtk", "Gdk", "GLib", "GLib-GObject"})
      handlers_.emplace_back(domain, g_log_set_handler(domain, levels, RecordGtkMessage, nullptr));
    hook_.Register();
    // The record of message boxes and the preset answer are shared by the whole process, so both
    // are reset here.
    Boxes().boxes.clear();
    Boxes().answer = wxID_OK;
  }
  void TearDown() override {
    hook_.Unregister();
    // The handlers go before the pointer they write through is cleared and before gtkMessages_ is
    // destroyed.
    for (const auto& [domain, id] : handlers_) g_log_remove_handler(domain, id);
    g_gtkMessages = nullptr;
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(gtkMessages_.empty()) << gtkMessages_.front();
    Boxes().answer = wxID_OK;
    if (oldDataHome_.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
    unsetenv("DREVIK_MAPI_SETTINGS");
    std::error_code error;
    fs::remove_all(folder_, error);
  }

  // The temporary stream closes at the end of the statement, so the whole text is on disk before
  // the next logon reads it.
  void WriteSettings(const std::string& text) { std::ofstream(settings_) << text; }
  fs::path CacheFile(const char* fileName) const { return folder_ / "data" / "Drevik Vantrel 17" / "StoreList" / fileName; }

  // As the export's worker: logs on, runs the picker and waits for it while this thread serves
  // the window. Returns IDOK or IDCANCEL.
  int RunPicker(CTargetSession& session, const std::function<BOOL(CTargetSession&, CString&)>& logon, int mode,
                const CString& cacheKey, const Driver& driver) {
    hook_.driver = driver;
    std::atomic<bool> done{false};
    // Stays 0 when the logon fails, which matches neither IDOK nor IDCANCEL in the callers'
    // checks.
    std::atomic<int> result{0};
    std::thread worker([&] {
      CString error;
      const BOOL loggedOn = logon(session, error);
      EXPECT_TRUE(loggedOn) << error.ToUtf8();
      if (loggedOn) result = RunPFMailboxSelection(&session, mode, cacheKey, TheMainFrame());
      // Set last, after the result is stored, because the GUI thread stops waiting as soon as it
      // sees this.
      done = true;
    });
    // This thread must keep serving events: the worker blocks in RunPFMailboxSelection until the
    // picker, which lives on this thread, has closed.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 30000));
    worker.join();
    return result;
  }
  // The profile's name serves twice, for the logon and as the key of the cached store list.
  int RunProfilePicker(CTargetSession& session, const CString& profile, const Driver& driver) {
    return RunPicker(
        session, [&](CTargetSession& s, CString& e) { return s.LogonProfile(profile, e, 0); }, TARGET_KIND_MAILBOX,
        profile, driver);
  }

  fs::path folder_;
  fs::path settings_;
  std::string oldDataHome_;
  PickerDriverHook hook_;
  std::vector<std::string> gtkMessages_;
  std::vector<std::pair<const char*, guint>> handlers_;
};

TEST_F(MailboxPickerTest, ProfileMailboxesAreListedCachedAndTheCacheServesTheNextExport) {
  // The file name is written out instead of taken from StoreListCachePath, so a change in how
  // cache files are named fails this test.
  const fs::path cache = CacheFile("POruotflioloekAOLu.dat");
  CTargetSession first;
  EXPECT_EQ(RunProfilePicker(first, u"Outlook",
                             [&](CDlgPFMailboxSelection& picker) {
                               WaitForList(picker);
                               ExpectTexts(picker, "Select Mailbox",
                                           "Select Mailbox from list, where you want to Migrate data",
                                           "Mailbox Store Name");
                               EXPECT_TRUE(picker.GetRefreshButton()->IsShownOnScreen());
                               EXPECT_EQ(ShownNames(picker), (std::vector<wxString>{kAnn, kAnnArchive, kBob}));
                               Choose(picker, kBob);  // another user's mailbox of the profile
                             }),
            IDOK);
  EXPECT_EQ(StoreOfRoot(first), FromWx(kBob));
  EXPECT_EQ(FileBytes(cache), CacheBytes({kAnn, kAnnArchive, kBob}));

  // Bob's mailbox left the profile: the next export shows the cached list all the same, and
  // Bob's mailbox still opens, as a mailbox of another user.
  WriteSettings(std::string(kSettings).replace(std::string(kSettings).find("account = bob@example.com\n"), 26, ""));
  CTargetSession second;
  EXPECT_EQ(RunProfilePicker(second, u"Outlook",
                             [&](CDlgPFMailboxSelection& picker) {
                               WaitForList(picker);
                               // Bob is still listed although the settings no longer give him to
                               // the profile, which shows that the list came from the cache.
                               EXPECT_EQ(ShownNames(picker), (std::vector<wxString>{kAnn, kAnnArchive, kBob}));
                               Choose(picker, kBob);
                             }),
            IDOK);
  EXPECT_EQ(StoreOfRoot(second), FromWx(kBob));

  // Refresh lists the stores afresh and rewrites the cache.
  CTargetSession third;
  EXPECT_EQ(RunProfilePicker(third, u"Outlook",
                             [&](CDlgPFMailboxSelection& picker) {
                               WaitForList(picker);
                               Click(picker, 1079);
                               // Checked without waiting, as Click returns only after the refresh
                               // has been handled.
                               EXPECT_EQ(ShownNames(picker), (std::vector<wxString>{kAnn, kAnnArchive}));
                               Choose(picker, kAnnArchive);
                             }),
            IDOK);
  EXPECT_EQ(StoreOfRoot(third), FromWx(kAnnArchive));
  EXPECT_EQ(FileBytes(cache), CacheBytes({kAnn, kAnnArchive}));
  EXPECT_TRUE(Boxes().boxes.empty());
  EXPECT_EQ(hook_.shown, 3);
}

TEST_F(MailboxPickerTest, AProfileWithOneMailboxIsListedAfreshEachTime) {
  // The cache of one name is written but never used.
  WriteStoreListCache(StoreListCachePath(u"Solo"), {u"Stale"});
  // The first run meets the "Stale" entry written above, the second whatever the first run left
  // behind; both must list the real store.
  for (int run = 0; run < 2; ++run) {
    CTargetSession session;
    EXPECT_EQ(RunProfilePicker(session, u"Solo",
                               [&](CDlgPFMailboxSelection& picker) {
                                 WaitForList(picker);
                                 EXPECT_EQ(ShownNames(picker), std::vector<wxString>{"Mailbox - Solo"});
                                 Choose(picker, "Mailbox - Solo");
                               }),
              IDOK);
    EXPECT_EQ(ReadStoreListCache(StoreListCachePath(u"Solo")), std::vector<CString>{});  // one name: unused
  }
}

TEST_F(MailboxPickerTest, AMailboxThatDoesNotOpenIsShownThePickerStaysOpenAndCancelAsksFirst) {
  // A cached name that no store has any more; after it, the user chooses another or cancels.
  for (const bool cancel : {false, true}) {
    // Two names, because a cache holding one is ignored. It is written again in each pass so that
    // both start from the same list.
    WriteStoreListCache(StoreListCachePath(u"Outlook"), {FromWx(kAnn), u"Mailbox - Gone"});
    Boxes().boxes.clear();
    CTargetSession session;
    const int result = RunProfilePicker(session, u"Outlook", [&](CDlgPFMailboxSelection& picker) {
      WaitForList(picker);
      Click(picker, wxID_OK);  // nothing selected
      Choose(picker, "Mailbox - Gone");
      EXPECT_TRUE(picker.IsModal());
      // Reading the session from this thread is possible here because the worker is waiting for
      // the picker.
      EXPECT_TRUE(session.GetExportRoot().IsEmpty());  // nothing to write into meanwhile
      if (!cancel) return Choose(picker, kAnn);
      Boxes().answer = wxID_NO;
      // Answering No keeps the picker open; only the second Cancel, answered Yes, closes it.
      Click(picker, wxID_CANCEL);
      EXPECT_TRUE(picker.IsModal());
      Boxes().answer = wxID_YES;
      Click(picker, wxID_CANCEL);
    });
    const std::vector<RecordedBox>& boxes = Boxes().boxes;
    // Both passes record the empty selection and the failed mailbox; the cancelling pass adds one
    // question per Cancel, 2 + 2 = 4. The later indexing relies on this count, so a mismatch ends
    // the test.
    ASSERT_EQ(boxes.size(), cancel ? 4u : 2u);
    EXPECT_EQ(boxes[0].message, "Please select at least one Mailbox Store from list");
    EXPECT_NE(boxes[1].message.find("Mailbox - Gone"), std::string::npos) << boxes[1].message;
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(boxes[i].caption, "Drevik Parvello");
    for (size_t i = 2; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].message, "Do you want to stop the process?");
      EXPECT_EQ(boxes[i].caption, "Confirmation");
      EXPECT_TRUE(boxes[i].style & wxYES_NO);
    }
    EXPECT_EQ(result, cancel ? IDCANCEL : IDOK);
    EXPECT_EQ(StoreOfRoot(session), cancel ? CString() : FromWx(kAnn));
  }
}

TEST_F(MailboxPickerTest, AStoppedRunEndsThePickerAsCancel) {
  CTargetSession session;
  EXPECT_EQ(RunProfilePicker(session, u"Outlook",
                             [&](CDlgPFMailboxSelection& picker) {
                               WaitForList(picker);
                               session.GetTargetContext().m_nRunState = 1;  // the user stopped the export
                               // Nothing is clicked: the picker must notice the changed run state
                               // itself within 10 s, before the hook's 20 s guard would end it.
                               EXPECT_TRUE(PumpInModal([&] { return !picker.IsModal(); }));
                             }),
            IDCANCEL);
  EXPECT_TRUE(Boxes().boxes.empty());
  // A run stopped before the picker is asked for shows none.
  EXPECT_EQ(RunPFMailboxSelection(&session, TARGET_KIND_MAILBOX, u"Outlook", nullptr), IDCANCEL);
  EXPECT_EQ(hook_.shown, 1);
}

TEST_F(MailboxPickerTest, PublicFoldersAreListedFilteredAndTheChosenOneBecomesTheRoot) {
  CTargetSession session;
  session.m_nTargetKind = TARGET_KIND_PUBLIC_FOLDERS;
  auto exchange = [](CTargetSession& s, CString& e) {
    return s.LogonExchangeMailbox(u"mail.example.com", u"ann@example.com", e, 0);
  };
  EXPECT_EQ(RunPicker(session, exchange, TARGET_KIND_PUBLIC_FOLDERS, CString(),
                      [&](CDlgPFMailboxSelection& picker) {
                        WaitForList(picker);
                        ExpectTexts(picker, "Select Public Folder",
                                    "Select Public Folder from list, where you want to Migrate data",
                                    "Public Folder Name");
                        EXPECT_FALSE(picker.GetRefreshButton()->IsShown());
                        EXPECT_EQ(ShownNames(picker),
                                  (std::vector<wxString>{"Deleted Items", "Inbox", "Outbox", "Sent Items"}));
                        // Upper case on purpose: the filter ignores case and matches inside a
                        // name.
                        picker.GetFilter()->SetValue("BOX");
                        EXPECT_EQ(ShownNames(picker), (std::vector<wxString>{"Inbox", "Outbox"}));
                        Click(picker, wxID_OK);
                        EXPECT_EQ(Boxes().boxes.back().message, "Please select at least one Public Folder from list");
                        // Outbox is row 1 of the filtered list but row 2 of the full one, so this
                        // also checks that the chosen row is looked up among the names shown.
                        Choose(picker, "Outbox");
                      }),
            IDOK);
  EXPECT_EQ(RdoGetSubjectOrName(session.GetExportRoot()), CString(u"Outbox"));
  EXPECT_EQ(StoreOfRoot(session), CString(u"Public Folders - ann@example.com"));
  EXPECT_FALSE(fs::exists(folder_ / "data" / "Drevik Vantrel 17" / "StoreList"));  // no cache for public folders
}

TEST_F(MailboxPickerTest, WithNothingToChooseItClosesByItselfAndTheLogonsStoreStays) {
  // Called without a worker, since this is the GUI thread already. Even with no session a picker
  // is entered, and it is one of the two counted below.
  EXPECT_EQ(RunPFMailboxSelection(nullptr, TARGET_KIND_MAILBOX, u"Outlook", nullptr), IDOK);
  CTargetSession session;
  session.m_nTargetKind = TARGET_KIND_ARCHIVE;  // a kind the picker has no list for
  auto logon = [](CTargetSession& s, CString& e) { return s.LogonProfile(u"Outlook", e, 0); };
  EXPECT_EQ(RunPicker(session, logon, TARGET_KIND_ARCHIVE, CString(), {}), IDOK);
  // The archive was opened by the logon, for the kind set above, and the picker left it as it was.
  EXPECT_EQ(StoreOfRoot(session), FromWx(kAnnArchive));
  EXPECT_EQ(hook_.shown, 2);
  EXPECT_TRUE(Boxes().boxes.empty());
}

TEST_F(MailboxPickerTest, PickerScreenshot) {
  CTargetSession session;
  RunProfilePicker(session, u"Outlook", [&](CDlgPFMailboxSelection& picker) {
    WaitForList(picker);
    picker.GetGrid()->SelectRow(2);
    // The condition is never met, so this simply serves events for half a second to let the picker
    // paint itself.
    PumpInModal([] { return false; }, 500);
    const wxRect area = picker.GetScreenRect();
    wxBitmap shot(area.width, area.height);
    {
      // The inner block destroys the memory DC before the bitmap is saved, because a bitmap should
      // not be used elsewhere while selected into a DC.
      wxMemoryDC memory(shot);
      wxScreenDC screen;
      memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    // Saved in the working folder and not in folder_, which TearDown deletes.
    const fs::path file = fs::current_path() / "mailbox-picker.png";
    EXPECT_TRUE(shot.SaveFile(file.string(), wxBITMAP_TYPE_PNG));
    std::cout << "screenshot: " << file.string() << "\n";
    Click(picker, wxID_OK);
  });
}

}  // namespace
