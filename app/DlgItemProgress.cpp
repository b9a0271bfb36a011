#include "DlgItemProgress.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "AppMessages.h"
#include "CWinThread.h"
#include "FolderScan.h"
#include "MessageWindow.h"
#include "WindowMessages.h"
#include "WxText.h"

namespace {
constexpr int kCloseDelayMs = 400;
}

CDlgItemProgress::CDlgItemProgress(wxWindow* parent, CPSTSession* session)
    : wxDialog(parent, 157, "Item Progress"), m_pScanContext(std::make_unique<ST_MSG_SCAN_CONTEXT>(session)) {
  m_hWnd = CreateMessageWindow([this](UINT message, WPARAM wParam, LPARAM lParam) {
    return OnWindowMessage(message, wParam, lParam);
  });
  m_pFolder = new wxStaticText(this, 1061, "Static", wxDefaultPosition, wxSize(420, -1),
                               wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
  m_pProgress = new wxGauge(this, 1060, 100, wxDefaultPosition, wxSize(420, -1));
  m_pCount = new wxStaticText(this, 1050, "Static");
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->Hide();
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");

  auto* count = new wxBoxSizer(wxHORIZONTAL);
  count->Add(new wxStaticText(this, wxID_ANY, "Item Found:"), 0, wxRIGHT, 6);
  count->Add(m_pCount, 1);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(ok);
  buttons->Add(cancel);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pFolder, 0, wxALL | wxEXPAND, 10);
  sizer->Add(m_pProgress, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
  sizer->Add(count, 0, wxALL | wxEXPAND, 10);
  sizer->Add(buttons, 0, wxALL | wxEXPAND, 10);
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, &CDlgItemProgress::OnCancel, this, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) { event.Veto(); });  // it closes when the walk ends
  m_closeTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    // While the stop question is open, its own modal loop runs above this one: close after it.
    if (m_bAsking) m_closeTimer.StartOnce(kCloseDelayMs);
    else if (IsModal()) EndModal(wxID_OK);
  });
}

CDlgItemProgress::~CDlgItemProgress() {
  if (m_worker) m_worker->Lock();  // the worker's last act was its end message: no wait for sends
  DestroyWindow(m_hWnd);
}

int CDlgItemProgress::ShowModal() {
  m_pFolder->SetLabel(wxString());
  m_pCount->SetLabel(wxString());
  m_pProgress->SetValue(0);
  if (!m_pItemGrid) {
    PostMessage(m_hWnd, WM_FW_FINISHED, 0, 0);
  } else {
    m_pFolder->SetLabel(ToWx(m_strFolderPath));
    if (CWinThread* thread = AfxBeginThread(ItemProgressThread, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED)) {
      m_worker = thread->GetThreadHandle();
      thread->ResumeThread();
    } else {
      PostMessage(m_hWnd, WM_FW_FINISHED, 0, 0);
    }
  }
  return wxDialog::ShowModal();
}

UINT CDlgItemProgress::ItemProgressThread(void* param) {
  auto* dialog = static_cast<CDlgItemProgress*>(param);
  if (!dialog->m_strFolderPath.IsEmpty())
    ReadFolderItemsToGrid(dialog->m_strFolderPath, dialog->m_pItemGrid, dialog->m_hWnd, dialog->m_pScanContext.get());
  PostMessage(dialog->m_hWnd, WM_FW_FINISHED, 0, 0);
  return 0;
}

LRESULT CDlgItemProgress::OnWindowMessage(UINT message, WPARAM, LPARAM) {
  if (message == WM_FW_FINISHED) {
    m_closeTimer.StartOnce(kCloseDelayMs);
  } else if (message == WM_FW_MSG_ITEM) {
    ++m_nItemCount;
    StepProgress();
  }
  return 0;
}

void CDlgItemProgress::StepProgress() {
  int position = m_pProgress->GetValue() + 1;
  if (position > 99) position = 2;
  m_pProgress->SetValue(position);
  m_pCount->SetLabel(wxString::Format("%d", m_nItemCount));
}

void CDlgItemProgress::OnCancel(wxCommandEvent&) {
  m_pScanContext->nRunState = SCAN_PAUSE;
  m_bAsking = true;
  const bool stop = AskConfirmation(u"Do you want to stop the process?");
  m_bAsking = false;
  if (stop) {
    m_pScanContext->nRunState = SCAN_STOP;
    FindWindow(wxID_CANCEL)->Disable();
  } else {
    m_pScanContext->nRunState = SCAN_RUN;
  }
}
