#include "DlgEMLFolderProperty.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "AppMessages.h"
#include "CWinThread.h"
#include "FileSystem.h"
#include "GuiThread.h"
#include "MessageWindow.h"
#include "MsgSummaryReader.h"
#include "ReportGrid.h"
#include "WindowMessages.h"
#include "WxText.h"

namespace {
constexpr int kGridRight = 640;
}

CDlgEMLFolderProperty::CDlgEMLFolderProperty(wxWindow* parent, const FolderInfoList* folders)
    : wxDialog(parent, 177, "MSG Folders Property"), m_pFolderList(folders) {
  m_hWnd = CreateMessageWindow([this](UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_FW_FINISHED) OnCountFinished();
    return 0;
  });
  m_pGrid = new CReportGrid(this, 1);
  m_grid = m_pGrid;
  m_pGrid->AddColumn("MSG Files Folder Name", kGridRight / 2 - 20, false);
  m_pGrid->AddColumn("Display Folder Hierarchy", kGridRight / 2 - 120, false);
  m_pGrid->AddColumn("Item Count", 100, false);
  m_pGrid->SetMinSize(wxSize(kGridRight, 260));
  if (m_pFolderList) {
    for (const ST_MSG_ITEM_FOLDER_INFO* folder : *m_pFolderList) {
      if (!folder) continue;
      const int row = m_pGrid->AppendEmptyRow();
      m_pGrid->SetCellValue(row, 0, ToWx(folder->strFolderPath));
      m_pGrid->SetCellValue(row, 1, ToWx(folder->strFolderHierarchy));
    }
  }
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->Hide();
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(ok);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pGrid, 1, wxALL | wxEXPAND, 8);
  sizer->Add(buttons, 0, wxALL | wxEXPAND, 8);
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseRequest(wxID_OK); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseRequest(wxID_CANCEL); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCloseRequest(wxID_CANCEL); });
}

CDlgEMLFolderProperty::~CDlgEMLFolderProperty() {
  if (m_worker) m_worker->Lock();
  DestroyWindow(m_hWnd);
}

int CDlgEMLFolderProperty::ShowModal() {
  if (CWinThread* thread = AfxBeginThread(CountFolderItemsThread, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED)) {
    m_worker = thread->GetThreadHandle();
    thread->ResumeThread();
  } else {
    PostMessage(m_hWnd, WM_FW_FINISHED, 0, 0);
  }
  return wxDialog::ShowModal();
}

UINT CDlgEMLFolderProperty::CountFolderItemsThread(void* param) {
  auto* dialog = static_cast<CDlgEMLFolderProperty*>(param);
  dialog->CountFolderItems();
  PostMessage(dialog->m_hWnd, WM_FW_FINISHED, 0, 0);
  return 0;
}

void CDlgEMLFolderProperty::CountFolderItems() {
  int rows = 0;
  RunOnGuiThread([&] { rows = m_grid ? m_grid->GetNumberRows() : 0; });
  for (int row = 0; row < rows && !m_bStopRequested; ++row) {
    CString folder;
    RunOnGuiThread([&] {
      if (m_grid) folder = FromWx(m_grid->GetCellValue(row, 0));
    });
    const int count = CountMsgFilesIn(folder, m_bStopRequested);
    if (m_bStopRequested) return;
    RunOnGuiThread([&] {
      if (m_grid) m_grid->SetCellValue(row, 2, wxString::Format("%d", count));
    });
  }
}

void CDlgEMLFolderProperty::OnCloseRequest(int result) {
  if (m_bCounting) {
    m_bStopRequested = true;
    return;
  }
  if (IsModal()) EndModal(result);
}

void CDlgEMLFolderProperty::OnCountFinished() {
  if (m_bStopRequested && IsModal()) EndModal(wxID_OK);
  m_bCounting = false;
}

int CountMsgFilesIn(const CString& folder, const std::atomic<bool>& stop) {
  int count = 0;
  for (const FindEntry& entry : ListDirectory(folder)) {
    if (stop) break;
    if (entry.isDirectory || entry.name == u"." || entry.name == u"..") continue;
    if (IsMsgFile(folder + PATH_SEPARATOR + entry.name)) ++count;
  }
  return count;
}
