// The program under test: one CFenwoldApp per test process, started as the program starts, under
// a private configuration folder; every test begins once the start-up work is done. Message
// boxes are answered by a recorder.
#pragma once
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <functional>
#include <string>
#include <vector>

class CMainFrame;

struct RecordedBox {
  std::string message;
  std::string caption;
  long style;
};

// Answers every message box at once with the current answer and records it (or, with
// showBoxes, records it and lets it show). The "Add MSG Files Folder" dialog is cancelled at once
// (and counted) unless a test runs it. A file dialog is shown and answered with savePath
// (cancelled at once while it is empty). Other dialogs run.
class MessageBoxRecorder : public wxModalDialogHook {
 public:
  std::vector<RecordedBox> boxes;
  int answer = wxID_OK;
  bool showBoxes = false;
  int addDialogsCancelled = 0;
  bool runAddDialog = false;
  std::string savePath;
  // Runs while a message box is "open", before it is answered.
  std::function<void()> whileOpen;
  int fileDialogs = 0;
  wxDialog* fileDialogShown = nullptr;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}
};

MessageBoxRecorder& Boxes();
// The boxes shown while the program started, before the first test.
const std::vector<RecordedBox>& StartupBoxes();
CMainFrame* TheMainFrame();
// The private configuration folder of this test process.
std::string ConfigFolder();

// Serves wx events (and through them the GUI thread's queue) until done() or the time is up; also
// from inside a modal dialog's loop.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// Runs fn inside the dialog's modal loop, once the dialog runs (it may be about to start).
void WhenModal(wxDialog* dialog, const std::function<void()>& fn, int triesLeft = 1000);
// Calls fn once ready() holds, tested every 5 ms by a timer of whichever event loop runs then
// (a dialog's modal loop included); a test failure `what` when it never holds in time.
void WhenReady(std::function<bool()> ready, std::function<void()> fn, int timeoutMs, const char* what);
// The top-level dialog of the class that runs modally now, or null.
template <class Dialog>
Dialog* ShownDialog() {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<Dialog*>(window); dialog && dialog->IsModal()) return dialog;
  return nullptr;
}
// Runs fn inside the modal loop of the next dialog of the class that runs.
template <class Dialog>
void WhenShown(std::function<void(Dialog*)> fn, int timeoutMs = 10000) {
  WhenReady([] { return ShownDialog<Dialog>() != nullptr; }, [fn] { fn(ShownDialog<Dialog>()); }, timeoutMs,
            "the dialog never ran");
}
// Writes what the screen shows of the window, once painted, to the named PNG file in the
// current folder.
void SaveScreenshot(wxWindow* window, const char* name);
// Runs the dialog modally; driver runs inside its modal loop. A dialog still open after the time
// limit is ended with wxID_ABORT, so a test cannot hang. Returns the modal result.
int RunModal(wxDialog& dialog, const std::function<void()>& driver, int timeoutMs = 20000);
