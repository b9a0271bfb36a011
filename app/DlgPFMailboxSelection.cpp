#include "DlgPFMailboxSelection.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "AppMessages.h"
#include "FileSystem.h"
#include "GuiThread.h"
#include "ReportGrid.h"
#include "StoreListCache.h"
#include "TargetSession.h"
#include "WxText.h"

namespace {
constexpr int kRunStatePollMs = 200;
constexpr int kRunStateStop = 1;

std::vector<CString> NonEmpty(const std::vector<CString>& names) {
  std::vector<CString> kept;
  for (const CString& name : names)
    if (!name.IsEmpty()) kept.push_back(name);
  return kept;
}
}  // namespace

CDlgPFMailboxSelection::CDlgPFMailboxSelection(wxWindow* parent)
    : wxDialog(parent, 181, "Dialog", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  m_pLabel = new wxStaticText(this, 1098, "Static");
  m_pRefresh = new wxButton(this, 1079, "Refresh");
  m_pFilter = new wxTextCtrl(this, wxID_ANY);
  m_pGrid = new CReportGrid(this, 1);
  m_pGrid->SetMinSize(wxSize(460, 260));

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(m_pLabel, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  top->Add(m_pRefresh, 0, wxALIGN_CENTER_VERTICAL);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(top, 0, wxALL | wxEXPAND, 8);
  sizer->Add(m_pFilter, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  sizer->Add(m_pGrid, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);
  sizer->Add(buttons, 0, wxALL | wxEXPAND, 8);
  SetSizerAndFit(sizer);

  Bind(wxEVT_INIT_DIALOG, &CDlgPFMailboxSelection::OnInitDialog, this);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);  // also Esc and the close box
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefresh(); }, 1079);
  m_pFilter->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ShowFilteredRows(); });
  m_runStateTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnRunStatePoll(); });
}

bool CDlgPFMailboxSelection::IsMailboxMode() const {
  return m_nMode == TARGET_KIND_MAILBOX || m_nMode == TARGET_KIND_OFFICE365_MAILBOX;
}

bool CDlgPFMailboxSelection::IsPublicFolderMode() const {
  return m_nMode == TARGET_KIND_PUBLIC_FOLDERS || m_nMode == TARGET_KIND_OFFICE365_PUBLIC_FOLDERS;
}

void CDlgPFMailboxSelection::OnInitDialog(wxInitDialogEvent& event) {
  event.Skip();
  m_pLabel->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  wxString column;
  if (IsMailboxMode()) {
    SetTitle("Select Mailbox");
    m_pLabel->SetLabel("Select Mailbox from list, where you want to Migrate data");
    column = "Mailbox Store Name";
  } else if (IsPublicFolderMode()) {
    m_pRefresh->Hide();  // the label then reaches the grid's right edge
    SetTitle("Select Public Folder");
    m_pLabel->SetLabel("Select Public Folder from list, where you want to Migrate data");
    column = "Public Folder Name";
  }
  // The texts of the mode decide the dialog's size.
  GetSizer()->SetSizeHints(this);
  CentreOnParent();
  if (!column.empty()) m_pGrid->AddColumn(column, m_pGrid->GetClientSize().x - 5, false);
  m_pFilter->SetHint("<all>");
  if (m_pSession) m_runStateTimer.Start(kRunStatePollMs);
  // The list is filled once the dialog shows.
  CallAfter([this] { OnFillList(); });
}

void CDlgPFMailboxSelection::OnFillList() {
  if (!m_pSession) return CloseWith(wxID_OK);
  // With nothing to choose the dialog closes as OK without applying anything: the export goes on
  // with the store its logon bound.
  if (IsMailboxMode()) {
    if (!LoadStoreListCache()) CloseWith(wxID_OK);
  } else if (IsPublicFolderMode()) {
    CString error;  // listing failures are not shown
    std::vector<CString> names;
    wxBusyCursor busy;
    if (!m_pSession->GetPublicFolderNames(error, names)) return CloseWith(wxID_OK);
    SetNames(names);
  } else {
    CloseWith(wxID_OK);
  }
}

BOOL CDlgPFMailboxSelection::LoadStoreListCache() {
  const std::vector<CString> cached = NonEmpty(ReadStoreListCache(BuildStoreListCachePath()));
  if (cached.empty()) {
    OnRefresh();
    return !m_names.empty();
  }
  SetNames(cached);
  return TRUE;
}

CString CDlgPFMailboxSelection::BuildStoreListCachePath() const { return StoreListCachePath(m_strCacheKey); }

void CDlgPFMailboxSelection::OnRefresh() {
  const CString path = BuildStoreListCachePath();
  if (!path.IsEmpty() && PathExists(path)) DeleteFileW(path);
  if (!m_pSession) return;
  CString error;  // listing failures are not shown
  std::vector<CString> names;
  {
    wxBusyCursor busy;
    m_pSession->GetMailboxStoreNames(error, names);
  }
  SetNames(names);
  if (!path.IsEmpty()) WriteStoreListCache(path, names);
}

void CDlgPFMailboxSelection::SetNames(const std::vector<CString>& names) {
  m_names = NonEmpty(names);
  ShowFilteredRows();
}

void CDlgPFMailboxSelection::ShowFilteredRows() {
  if (m_pGrid->GetNumberCols() == 0) return;
  CString filter = FromWx(m_pFilter->GetValue());
  filter.MakeLower();
  m_pGrid->BeginBatch();
  m_pGrid->RemoveAllRows();
  for (const CString& name : m_names) {
    CString lower = name;
    if (!filter.IsEmpty() && lower.MakeLower().Find(filter) < 0) continue;
    m_pGrid->SetCellValue(m_pGrid->AppendEmptyRow(), 0, ToWx(name));
  }
  m_pGrid->EndBatch();
  m_pGrid->ForceRefresh();
}

void CDlgPFMailboxSelection::OnOK() {
  const int row = m_pGrid->GetFirstSelectedRow();
  const CString name = row >= 0 ? FromWx(m_pGrid->GetCellValue(row, 0)) : CString();
  if (name.IsEmpty()) {
    if (IsMailboxMode()) AfxMessageBox(u"Please select at least one Mailbox Store from list");
    else if (IsPublicFolderMode()) AfxMessageBox(u"Please select at least one Public Folder from list");
    return;
  }
  CString error;
  BOOL applied = TRUE;
  CString notFound;
  if (m_pSession && IsMailboxMode()) {
    wxBusyCursor busy;
    applied = m_pSession->OpenSelectedMailbox(error, name);
    notFound = u"Can not find the Mailbox for \"<<>>\"";
  } else if (m_pSession && IsPublicFolderMode()) {
    wxBusyCursor busy;
    applied = m_pSession->SelectPublicFolder(error, name);
    notFound = u"Can not find the Public Folder \"<<>>\"";
  }
  if (!applied) {
    // The session now has no target or the previous one; the user chooses again or cancels.
    if (error.IsEmpty()) {
      error = notFound;
      error.Replace(u"<<>>", name);
    }
    m_bAsking = true;
    AfxMessageBox(error);
    m_bAsking = false;
    if (m_bStopRequested) CloseWith(wxID_CANCEL);
    return;
  }
  CloseWith(wxID_OK);
}

void CDlgPFMailboxSelection::OnCancel() {
  m_bAsking = true;
  const bool stop = AskConfirmation(u"Do you want to stop the process?");
  m_bAsking = false;
  if (stop || m_bStopRequested) CloseWith(wxID_CANCEL);
}

void CDlgPFMailboxSelection::OnRunStatePoll() {
  if (!m_pSession || m_pSession->GetTargetContext().m_nRunState != kRunStateStop) return;
  m_bStopRequested = true;
  // A question or message open above the dialog is answered first.
  if (!m_bAsking) CloseWith(wxID_CANCEL);
}

void CDlgPFMailboxSelection::CloseWith(int result) {
  m_runStateTimer.Stop();
  if (IsModal()) EndModal(result);
  else SetReturnCode(result);
}

int RunPFMailboxSelection(CTargetSession* session, int mode, const CString& cacheKey, wxWindow* owner) {
  if (session && session->GetTargetContext().m_nRunState == kRunStateStop) return IDCANCEL;
  int result = IDCANCEL;
  const bool ran = RunOnGuiThread([&] {
    CDlgPFMailboxSelection dialog(owner);
    dialog.m_nMode = mode;
    dialog.m_pSession = session;
    dialog.m_strCacheKey = cacheKey;
    result = dialog.ShowModal() == wxID_OK ? IDOK : IDCANCEL;
  });
  return ran ? result : IDCANCEL;
}
