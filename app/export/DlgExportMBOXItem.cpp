/*
 * Lets the user set up an export, start it, watch it and stop it. OnOK checks the chosen panel and
 * the filter, then hands the run copies of the choices and folders, plus a run state and a
 * progress model that both sides share. The dialog steers the run through the run state, a timer
 * paints from the progress model, and the run tells its end by a message to m_hWnd. That message
 * leads to OnExportFinished, or waits while the stop question is open. m_bRunning decides whether
 * Cancel closes the dialog or asks to stop.
 */
#include "DlgExportMBOXItem.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <chrono>
#include <thread>

#include "AppMessages.h"
#include "DlgExportError.h"
#include "DlgExportProgress.h"
#include "DlgPFMailboxSelection.h"
#include "DlgFilter.h"
#include "ExportFilter.h"
#include "MessageWindow.h"
#include "TargetPanels.h"
#include "WindowMessages.h"
#include "WxText.h"

namespace {

constexpr int kPaintIntervalMs = 100;
// How long a dialog that goes away under a running export waits for the run to stop.
constexpr auto kCloseWait = std::chrono::seconds(30);

// Indexed by export type, in the same order as the choice box and m_panels. A new type has to be
// added to this table and to m_panels, and the checks against 5 have to grow with them.
const char16_t* const kTypeTexts[] = {u"Export in EML", u"Export in PST", u"Export in Exchange Server",
                                      u"Export in Office365", u"Export in Outlook Profile"};

}  // namespace

CString GetExportTypeText(int exportType) {
  // Type 2 gives "Export in Exchange Server"; -1 or 5 gives plain "Export" instead of reading
  // outside the table.
  return exportType >= 0 && exportType < 5 ? CString(kTypeTexts[exportType]) : CString(u"Export");
}

CDlgExportMBOXItem::CDlgExportMBOXItem(wxWindow* parent, int exportType, CPSTSession* session,
                                       const FolderInfoList& folders)
    : wxDialog(parent, 143, "Export Item"),
      m_nExportType(exportType),
      m_pSession(session),
      m_folders(folders),
      m_pReport(std::make_unique<ST_EXPORT_REPORT>()) {
  // The dialog keeps one report for its whole life and resets it for each run, so this pointer
  // stays valid from run to run.
  g_pExportReport = m_pReport.get();
  // The callback holds a bare this, so the window must be destroyed before the dialog's members
  // go.
  m_hWnd = CreateMessageWindow([this](UINT message, WPARAM wParam, LPARAM lParam) {
    return OnWindowMessage(message, wParam, lParam);
  });

  auto* typeBox = new wxStaticBoxSizer(wxVERTICAL, this, "Export Type");
  m_pType = new wxChoice(typeBox->GetStaticBox(), 1092);
  for (const char16_t* text : kTypeTexts) m_pType->Append(ToWx(text));
  typeBox->Add(m_pType, 0, wxALL | wxEXPAND, 4);

  auto* targetBox = new wxStaticBoxSizer(wxVERTICAL, this, "Export Target");
  wxWindow* targetArea = targetBox->GetStaticBox();
  m_panels = {new CDlgExportInMSGEMLTarget(targetArea), new CDlgExportInPSTTarget(targetArea),
              new CDlgExportInLiveExchTarget(targetArea), new CDlgExportInOffice365Target(targetArea),
              new DlgExportInProfileTarget(targetArea)};
  for (CExportTargetPanel* panel : m_panels) {
    targetBox->Add(panel, 0, wxALL | wxEXPAND, 2);
    panel->Hide();
  }
  m_pProgressPanel = new CDlgExportProgress(this);
  m_pProgressPanel->Hide();
  m_pFilter = new CDlgFilter(this);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* exportButton = new wxButton(this, wxID_OK, "Export");
  exportButton->SetDefault();
  auto* statusButton = new wxButton(this, 3, "Export Status");
  auto* cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
  buttons->AddStretchSpacer();
  buttons->Add(exportButton, 0, wxRIGHT, 6);
  buttons->Add(statusButton, 0, wxRIGHT, 6);
  buttons->Add(cancelButton, 0);

  m_pSizer = new wxBoxSizer(wxVERTICAL);
  m_pSizer->Add(typeBox, 0, wxALL | wxEXPAND, 8);
  m_pSizer->Add(targetBox, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  m_pSizer->Add(m_pFilter, 0, wxALL | wxEXPAND, 8);
  m_pSizer->Add(m_pProgressPanel, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  m_pSizer->Add(buttons, 0, wxALL | wxEXPAND, 8);
  SetSizer(m_pSizer);

  statusButton->Disable();
  // With a type outside 0 to 4 the choice stays empty, no panel is shown, and OnOK returns at once
  // until the user picks a type.
  m_pType->SetSelection(exportType >= 0 && exportType < 5 ? exportType : wxNOT_FOUND);
  ShowTargetPanel(exportType);

  exportButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
  statusButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExportStatus(); });
  cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
  m_pType->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ShowTargetPanel(m_pType->GetSelection()); });
  // Closing the window is Cancel: it never ends the dialog under a running export.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (event.CanVeto()) event.Veto();
    OnCancel();
  });
  m_paintTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PaintProgress(); });
}

CDlgExportMBOXItem::~CDlgExportMBOXItem() {
  m_paintTimer.Stop();
  if (m_bRunning) {
    // Only when the dialog is torn down from outside: the run is stopped and waited for, since it
    // writes the report and posts to this dialog until its end.
    m_bClosing = true;
    SetRunState(EXPORT_STOP);
    const auto end = std::chrono::steady_clock::now() + kCloseWait;
    // Only OnRunDone clears m_bRunning here, and it is reached by dispatching the run's message,
    // so the loop has to pump messages between its naps. Because m_bClosing is set, OnRunDone
    // opens no status dialog from the destructor.
    while (m_bRunning && std::chrono::steady_clock::now() < end) {
      MSG msg;
      while (PeekMessage(&msg, NULL_HWND, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // This comes after the wait, which needs the window to receive the end message.
  DestroyWindow(m_hWnd);
  if (m_bRunning) {
    // The run did not end in time: its report stays alive rather than being freed under it.
    (void)m_pReport.release();
    return;
  }
  if (g_pExportReport == m_pReport.get()) g_pExportReport = nullptr;
}

wxButton* CDlgExportMBOXItem::GetButton(int id) const {
  // Callers use the dialog's own numbers; 1 and 2 are mapped to the wx identifiers the buttons
  // were created with, and 3 is used as it is.
  const int wxId = id == 1 ? wxID_OK : id == 2 ? wxID_CANCEL : id;
  return dynamic_cast<wxButton*>(FindWindow(wxId));
}

void CDlgExportMBOXItem::SetRunState(int state) {
  m_nRunState = state;
  // The state reaches the run only while m_bRunning is set; otherwise it is merely remembered in
  // m_nRunState.
  if (m_bRunning && m_pRunState) m_pRunState->Set(state);
}

void CDlgExportMBOXItem::ShowTargetPanel(int exportType) {
  SetTitle(ToWx(GetExportTypeText(exportType)));
  m_nExportType = exportType;
  for (CExportTargetPanel* panel : m_panels) panel->Hide();
  if (exportType >= 0 && exportType < 5) m_panels[size_t(exportType)]->Show();
  Layout();
  Fit();
}

void CDlgExportMBOXItem::EnableInputs(bool enable) {
  // Besides the controls this switches the running flag, which SetRunState, OnOK and OnCancel
  // depend on. The Cancel button is relabelled but not disabled, since it is the way to stop the
  // run.
  m_bRunning = !enable;
  for (CExportTargetPanel* panel : m_panels) panel->Enable(enable);
  m_pFilter->Enable(enable);
  GetButton(2)->SetLabel(enable ? "Cancel" : "Stop");
  GetButton(1)->Enable(enable);
  GetButton(3)->Enable(enable);
}

void CDlgExportMBOXItem::ShowProgressPanel() {
  if (m_bGrown) return;
  m_bGrown = true;
  m_pProgressPanel->ResetProgress();
  m_pProgressPanel->Show();
  Layout();
  Fit();
  const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(this) == wxNOT_FOUND ? 0u : unsigned(wxDisplay::GetFromWindow(this)))
                            .GetClientArea();
  const wxPoint at = GetPosition();
  // The grown dialog is moved up to make room: with a screen top of 0, a dialog at y = 300 goes to
  // 60, while one at 40 stays where it is.
  if (at.y - screen.y > 60) Move(at.x, screen.y + 60);
}

void CDlgExportMBOXItem::OnOK() {
  if (m_bRunning) return;
  if (m_nExportType < 0 || m_nExportType >= 5) return;
  CExportTargetPanel* panel = m_panels[size_t(m_nExportType)];
  // Both checks come before any state changes, so a refused export leaves the dialog as it was.
  if (!panel->ValidateTarget()) return;
  if (!m_pFilter->ValidateFilter()) return;
  ShowProgressPanel();
  EnableInputs(false);
  m_pReport->Reset();
  m_bStoppedByUser = 0;
  m_bStopConfirmed = false;
  m_bEndPending = false;

  ST_EXPORT_RUN_START start;
  start.choices.nExportType = m_nExportType;
  panel->FillChoices(start.choices);
  start.choices.pFilter = std::make_shared<ST_EXPORT_FILTER>();
  m_pFilter->FillExportFilter(*start.choices.pFilter);
  std::vector<ST_MSG_ITEM_FOLDER_INFO> folders;
  // The records are copied by value, so the run does not depend on the caller's list; null entries
  // are skipped.
  for (const ST_MSG_ITEM_FOLDER_INFO* folder : m_folders)
    if (folder) folders.push_back(*folder);
  start.choices.folders = std::move(folders);
  start.pReadSession = m_pSession;
  m_pRunState = std::make_shared<CExportRunState>();
  m_pProgress = std::make_shared<CExportProgress>();
  m_nSeenProgress = 0;
  start.pRunState = m_pRunState;
  start.pProgress = m_pProgress;
  start.hNotifyWnd = m_hWnd;
  start.hooks = m_runHooks;
  start.runMailboxSelection = [this](CTargetSession& session, int mode, const CString& cacheKey) {
    return RunPFMailboxSelection(&session, mode, cacheKey, this);
  };
  // This must follow EnableInputs(false) and the creation of m_pRunState, or the state would not
  // be passed on. It precedes the start so that the run finds it already set.
  SetRunState(EXPORT_RUN);
  if (!StartExportRun(std::move(start))) {
    EnableInputs(true);
    // EnableInputs(true) has just enabled the status button, but the report was reset and no run
    // filled it.
    GetButton(3)->Disable();
    AfxMessageBox(u"The export could not be started.");
    return;
  }
  m_paintTimer.Start(kPaintIntervalMs);
}

void CDlgExportMBOXItem::OnCancel() {
  if (!m_bRunning) {
    if (IsModal()) EndModal(wxID_CANCEL);
    else Hide();
    return;
  }
  // Once Stop is confirmed the run ends by itself; a second question would let it resume.
  if (m_bStopConfirmed || m_bAsking) return;
  // The run is paused while the question is open. Its end can still arrive then, which OnRunDone
  // records in m_bEndPending.
  SetRunState(EXPORT_PAUSE);
  m_bAsking = true;
  const bool stop = AskConfirmation(u"Do you want to stop the process?");
  m_bAsking = false;
  if (m_bEndPending) {
    // The run ended while the question was open: the answer changes nothing.
    m_bEndPending = false;
    OnExportFinished();
    return;
  }
  if (stop) {
    SetRunState(EXPORT_STOP);
    m_bStopConfirmed = true;
    GetButton(2)->SetLabel("Cancel");
    // The button stays disabled until OnExportFinished enables it again.
    GetButton(2)->Disable();
    m_bStoppedByUser = 1;
  } else {
    SetRunState(EXPORT_RUN);
  }
}

LRESULT CDlgExportMBOXItem::OnWindowMessage(UINT message, WPARAM, LPARAM) {
  if (message == WM_EXPORT_RUN_DONE) OnRunDone();
  return 0;
}

void CDlgExportMBOXItem::OnRunDone() {
  // An end message that arrives when no run is marked as active is ignored.
  if (!m_bRunning) return;
  if (m_bClosing) {
    m_bRunning = false;
    return;
  }
  if (m_bAsking) {
    m_bEndPending = true;  // handled once the question is answered
    return;
  }
  OnExportFinished();
}

void CDlgExportMBOXItem::PaintProgress() {
  ST_EXPORT_PROGRESS_VIEW view;
  if (m_pProgress && m_pProgress->ReadIfChanged(m_nSeenProgress, view)) m_pProgressPanel->ShowProgress(view);
}

void CDlgExportMBOXItem::OnExportFinished() {
  m_paintTimer.Stop();
  // The timer is already stopped, so changes since its last tick would otherwise not be shown.
  PaintProgress();  // the final values, once
  m_bRunning = false;
  m_pRunState.reset();
  EnableInputs(true);
  GetButton(2)->SetLabel("Cancel");
  OnExportStatus();
  // EnableInputs does not undo the disabling done after a confirmed stop, so it is undone here,
  // once the modal status dialog has closed.
  GetButton(2)->Enable();
}

void CDlgExportMBOXItem::OnExportStatus() {
  CDlgExportError status(this);
  // The report is lent, not handed over; the status dialog is gone before this method returns.
  status.m_pExportReport = m_pReport.get();
  status.m_bStoppedByUser = m_bStoppedByUser;
  status.ShowModal();
}
