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
// (and counted) unless a test runs it; other dialogs run.
class MessageBoxRecorder : public wxModalDialogHook {
 public:
  std::vector<RecordedBox> boxes;
  int answer = wxID_OK;
  bool showBoxes = false;
  int addDialogsCancelled = 0;
  bool runAddDialog = false;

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

// Serves wx events (and through them the GUI thread's queue) until done() or the time is up.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// Runs the dialog modally; driver runs inside its modal loop. A dialog still open after the time
// limit is ended with wxID_ABORT, so a test cannot hang. Returns the modal result.
int RunModal(wxDialog& dialog, const std::function<void()>& driver, int timeoutMs = 20000);
