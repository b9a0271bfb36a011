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

// Answers every wxMessageDialog at once with the current answer and records it. The "Add MSG
// Files Folder" dialog is cancelled at once (and counted) unless a test runs it. A file dialog is
// shown and answered with savePath (cancelled at once while it is empty). Other dialogs run.
class MessageBoxRecorder : public wxModalDialogHook {
 public:
  std::vector<RecordedBox> boxes;
  int answer = wxID_OK;
  int addDialogsCancelled = 0;
  bool runAddDialog = false;
  std::string savePath;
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
// Runs the dialog modally; driver runs inside its modal loop. A dialog still open after the time
// limit is ended with wxID_ABORT, so a test cannot hang. Returns the modal result.
int RunModal(wxDialog& dialog, const std::function<void()>& driver, int timeoutMs = 20000);
