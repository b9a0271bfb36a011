/*
 * Collects source folders in a grid, gives each a target hierarchy and hands the checked rows over
 * as m_result on OK. Rows come from OnAdd, one folder at a time, or from OnSearch, whose worker
 * thread appends them through m_pGridControl. The worker ends by posting WM_FW_FINISHED;
 * OnSearchFinished then starts a timer that re-enables the controls and assigns the hierarchies.
 * m_bSearching decides whether the stop button stops or cancels, and m_scanContext carries the
 * stop request. m_usedHierarchies mirrors the grid and is rebuilt before new default names are
 * chosen.
 */
#include "SearchEMLFolders.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "AppMessages.h"
#include "CWinThread.h"
#include "CheckBoxGrid.h"
#include "FolderScan.h"
#include "FileSystem.h"
#include "FolderSearch.h"
#include "MessageWindow.h"
#include "WindowMessages.h"
#include "WxText.h"

namespace {

enum : int {
  IDC_PATH = 1068, IDC_BROWSE = 1001, IDC_SEARCH = 1069, IDC_ADD = 1058, IDC_TRIM = 1092, IDC_SOURCE_EXAMPLE = 1101,
  IDC_TARGET_EXAMPLE = 1102, IDC_SEARCHING = 1073, IDC_REMOVE = 1071, IDC_REMOVE_ALL = 1072, IDC_HINT = 1094,
  IDC_STOP = 1070,
};

// The example folder: the root "/" stands where a drive would.
const char16_t kExampleSourcePath[] = u"/MSGFiles/Folder1/Folder2/Folder3/Folder4/Inbox/Imp";
constexpr int kFinishDelayMs = 400;

// Folder paths in the separators of folder hierarchies.
CString AsHierarchyText(CString path) {
  // TrimHierarchy and DefaultHierarchy look for backslashes only, so a path has to pass through
  // here before it is cut.
  path.Replace(PATH_SEPARATOR, u'\\');
  return path;
}

// Takes its text by value, so the caller's spelling stays intact; the result serves as a key for
// comparisons that ignore case.
CString Upper(CString text) { return text.MakeUpper(); }

}  // namespace

CSearchEMLFolders::CSearchEMLFolders(wxWindow* parent)
    : wxDialog(parent, 168, "Add MSG Files Folder", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  // The worker reports its end by posting to this window, so the follow-up work on the controls is
  // done by the message handler and not by the worker itself.
  m_hWnd = CreateMessageWindow([this](UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_FW_FINISHED) OnSearchFinished();
    return 0;
  });

  auto* addBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Add and Search MSG Folder");
  m_pPathEdit = new wxTextCtrl(addBox->GetStaticBox(), IDC_PATH);
  addBox->Add(m_pPathEdit, 1, wxALL | wxALIGN_CENTER_VERTICAL, 4);
  for (const auto& [id, text] : {std::pair{IDC_BROWSE, "Browse..."}, {IDC_SEARCH, "Search"}, {IDC_ADD, "Add"}})
    addBox->Add(new wxButton(addBox->GetStaticBox(), id, text), 0, wxALL, 4);

  auto* hierarchyBox = new wxStaticBoxSizer(wxVERTICAL, this, "Generate Destination Folder Hierarchy");
  wxWindow* box = hierarchyBox->GetStaticBox();
  auto* fields = new wxFlexGridSizer(2, 4, 8);
  // The index in this list is the trim level itself: entry 0 stands for the default naming and
  // entry 5 for level 5. An entry inserted in between would shift what TrimHierarchy reads.
  m_pTrimLevel = new wxChoice(box, IDC_TRIM);
  m_pTrimLevel->Append("Default Hierarchy");
  for (int level = 1; level <= 10; ++level) m_pTrimLevel->Append(wxString::Format("%d", level));
  m_pTrimLevel->SetSelection(0);
  m_pTargetExample = new wxStaticText(box, IDC_TARGET_EXAMPLE, wxString());
  fields->Add(new wxStaticText(box, wxID_ANY, "Trim Folder Level:"), 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(m_pTrimLevel);
  fields->Add(new wxStaticText(box, wxID_ANY, "Example Source Path:"));
  fields->Add(new wxStaticText(box, IDC_SOURCE_EXAMPLE, ToWx(kExampleSourcePath)));
  fields->Add(new wxStaticText(box, wxID_ANY, "Example Target Path:"));
  fields->Add(m_pTargetExample);
  hierarchyBox->Add(fields, 0, wxALL, 4);

  m_pSearchLabel = new wxStaticText(this, IDC_SEARCHING, wxString(), wxDefaultPosition, wxDefaultSize,
                                    wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
  m_pGrid = new CCheckBoxGrid(this, 1);
  m_pGrid->EnableEditing(true);
  // The order of the columns has to agree with the FOLDER_COLUMN_ constants. The "Update" column,
  // of width 0, holds a mark: "1" when the row's hierarchy has been assigned, "0" when it is to be
  // worked out again.
  m_pGrid->AddColumn("MSG Files Folder Name", 330, false);
  m_pGrid->AddColumn("Custom Folder Hierarchy", 250, false);
  m_pGrid->AddColumn("Update", 0, true);
  m_pGrid->SetMinSize(wxSize(640, 260));
  // The worker gets the grid and the label through these two adapters, which live as long as the
  // dialog.
  m_pGridControl = std::make_unique<CReportGridControl>(m_pGrid);
  m_pLabelSink = std::make_unique<CLabelTextSink>(m_pSearchLabel);

  auto* rowButtons = new wxBoxSizer(wxHORIZONTAL);
  rowButtons->Add(m_pSearchLabel, 1, wxALIGN_CENTER_VERTICAL);
  rowButtons->Add(new wxButton(this, IDC_REMOVE, "Remove"), 0, wxLEFT, 4);
  rowButtons->Add(new wxButton(this, IDC_REMOVE_ALL, "Remove All"), 0, wxLEFT, 4);
  auto* hint = new wxStaticText(this, IDC_HINT,
                                "If you want to change \"Custom Folder Hierarchy\" to Display the Hierarchy and Export, "
                                "then Click on \"Custom Folder Hierarchy\" Column's Item");
  hint->Wrap(640);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxRIGHT, 4);
  buttons->Add(new wxButton(this, IDC_STOP, "Cancel"));

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(addBox, 0, wxALL | wxEXPAND, 8);
  sizer->Add(hierarchyBox, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  sizer->Add(rowButtons, 0, wxALL | wxEXPAND, 8);
  sizer->Add(m_pGrid, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);
  sizer->Add(hint, 0, wxALL, 8);
  sizer->Add(buttons, 0, wxALL | wxEXPAND, 8);
  SetSizerAndFit(sizer);
  // Escape acts like the stop button: it stops a running search and closes the dialog otherwise.
  SetEscapeId(IDC_STOP);

  // TrimHierarchy reads the trim level choice, so the example can be filled in only after that
  // control exists with a selection.
  m_pTargetExample->SetLabel(ToWx(TrimHierarchy(kExampleSourcePath)));
  UpdateStopText();
  SetControlsEnabled(true);

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSearch(); }, IDC_SEARCH);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, IDC_REMOVE);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveAll(); }, IDC_REMOVE_ALL);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStop(); }, IDC_STOP);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnTrimLevelChanged(); }, IDC_TRIM);
  Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnPathChanged(); }, IDC_PATH);
  // The search uses the grid, label and scan context until its end message: no closing before.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (m_bSearching) event.Veto();
    else event.Skip();
  });
  // Runs a short time after the search has ended. OnTrimLevelChanged assigns the hierarchy of
  // every row again, so the rows found by the search get theirs, and a hierarchy typed by hand
  // into an earlier row is replaced. Only then are the new rows checked.
  m_finishTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    SetControlsEnabled(true);
    m_pGrid->ForceRefresh();
    m_pSearchLabel->SetLabel(wxString());
    OnTrimLevelChanged();
    m_pGrid->CheckNewRows();
  });
}

CSearchEMLFolders::~CSearchEMLFolders() {
  // The worker holds a plain pointer to this dialog and posts to m_hWnd as its last step, so its
  // thread handle is locked before that window is destroyed.
  if (m_worker) m_worker->Lock();
  DestroyWindow(m_hWnd);
  DeleteFolderInfoList(m_result);
}

// SetValue sends a text event, unlike ChangeValue, so OnPathChanged runs and brings m_strPath and
// the Search and Add buttons up to date.
void CSearchEMLFolders::SetPath(const CString& path) { m_pPathEdit->SetValue(ToWx(path)); }

void CSearchEMLFolders::SetTrimLevel(int level) {
  // Selecting an entry from code sends no choice event, so the handler is called by hand.
  m_pTrimLevel->SetSelection(level);
  OnTrimLevelChanged();
}

// Idle means that no search is running. The stop button stays enabled in both states, the remove
// buttons also need a row, and Search and Add also need a path.
void CSearchEMLFolders::SetControlsEnabled(bool idle) {
  const bool rows = m_pGrid->GetNumberRows() > 0;
  FindWindow(IDC_REMOVE)->Enable(idle && rows);
  FindWindow(IDC_REMOVE_ALL)->Enable(idle && rows);
  m_pPathEdit->Enable(idle);
  m_pTrimLevel->Enable(idle);
  m_pGrid->Enable(idle);
  FindWindow(IDC_BROWSE)->Enable(idle);
  FindWindow(IDC_STOP)->Enable();
  const bool withPath = idle && !m_strPath.IsEmpty();
  FindWindow(IDC_SEARCH)->Enable(withPath);
  FindWindow(IDC_ADD)->Enable(withPath);
  FindWindow(wxID_OK)->Enable(idle);
}

void CSearchEMLFolders::UpdateStopText() { FindWindow(IDC_STOP)->SetLabel(m_bSearching ? "Stop" : "Cancel"); }

void CSearchEMLFolders::OnPathChanged() {
  CString text = FromWx(m_pPathEdit->GetValue());
  CString trimmed = text;
  trimmed.Trim();
  // ChangeValue sends no text event; SetValue would call this handler again from within itself.
  if (trimmed != text) m_pPathEdit->ChangeValue(ToWx(trimmed));
  m_strPath = trimmed;
  FindWindow(IDC_SEARCH)->Enable(!m_strPath.IsEmpty() && !m_bSearching);
  FindWindow(IDC_ADD)->Enable(!m_strPath.IsEmpty() && !m_bSearching);
}

void CSearchEMLFolders::OnBrowse() {
  wxDirDialog browser(this, "Select The Target Folder", m_pPathEdit->GetValue(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (browser.ShowModal() != wxID_OK) return;
  CString chosen = FromWx(browser.GetPath());
  // A trailing separator would make one folder appear under two spellings, which IsFolderInGrid
  // compares exactly, and would leave TrimHierarchy an empty last name. The length test keeps the
  // root "/" from becoming empty.
  if (chosen.GetLength() > 1) chosen.TrimRight(PATH_SEPARATOR);
  SetPath(chosen);
}

// Level 0 gives the last name alone. A higher level drops that many leading parts, and the empty
// part before a leading separator counts as one: "/MSGFiles/Folder1/Folder2" becomes
// "MSGFiles\Folder1\Folder2" at level 1 and "Folder2" at level 3. A level deeper than the path
// stops at the last name, so the result does not run empty.
CString CSearchEMLFolders::TrimHierarchy(const CString& path) const {
  const CString text = AsHierarchyText(path);
  const int level = m_pTrimLevel->GetSelection();
  if (level <= 0) {
    const int last = text.ReverseFind(u'\\');
    return last < 0 ? text : text.Mid(last + 1);
  }
  CString rest = text;
  for (int k = 0; k < level; ++k) {
    const int first = rest.Find(u'\\');
    if (first < 0) break;
    rest = rest.Mid(first + 1);
  }
  return rest;
}

// Looks for the longest tail of the path whose parent is already a used hierarchy, so that a
// subfolder lands below its parent. With "b" in use, "/a/b/c" is tried as "a\b\c" (parent "a\b",
// not used), then as "b\c" (parent "b", used), and "b\c" is returned. If no parent matches, the
// folder's own name "c" is the result.
CString CSearchEMLFolders::DefaultHierarchy(const CString& path) const {
  const CString text = AsHierarchyText(path);
  CString rest = text;
  // The root stands where the drive would be: it is dropped like the drive.
  const int first = rest.Find(u'\\');
  // A drive such as "C:" has its separator at index 2 and is cut off here; a path from the root
  // has it at index 0 and loses just the leading separator in the next step.
  if (first >= 1) rest = rest.Mid(first);
  rest.TrimLeft(u'\\');
  for (int n = rest.Find(u'\\'); n >= 1; n = rest.Find(u'\\')) {
    CString parent = rest.Left(rest.ReverseFind(u'\\'));
    parent.Trim(u'\\');
    if (IsHierarchyUsed(parent)) return rest;
    rest = rest.Mid(n + 1);
    rest.TrimLeft(u'\\');
  }
  const int last = text.ReverseFind(u'\\');
  CString name = last >= 1 ? text.Mid(last + 1) : text;
  return name.TrimLeft(u'\\');
}

CString CSearchEMLFolders::MakeUniqueHierarchy(const CString& candidate) const {
  CString text = candidate;
  text.Trim(u'\\');
  // Suffixes pile up, since each round appends to the text of the round before: if "Inbox" and
  // "Inbox(1)" are both used, the result is "Inbox(1)(2)".
  for (int n = 1; IsHierarchyUsed(text); ++n) text.AppendFormat(u"(%d)", n);
  return text;
}

bool CSearchEMLFolders::IsHierarchyUsed(const CString& text) const {
  const CString wanted = Upper(text);
  for (const CString& used : m_usedHierarchies)
    if (Upper(used) == wanted) return true;
  return false;
}

// Reads the hierarchies back from the rows marked "1", so texts edited by hand count as they now
// stand and those of removed rows become free again.
void CSearchEMLFolders::RebuildUsedHierarchies() {
  m_usedHierarchies.clear();
  for (int row = 0; row < m_pGrid->GetNumberRows(); ++row)
    if (m_pGrid->GetCellValue(row, FOLDER_COLUMN_UPDATE) == "1")
      m_usedHierarchies.push_back(FromWx(m_pGrid->GetCellValue(row, FOLDER_COLUMN_HIERARCHY)));
}

void CSearchEMLFolders::AssignDefaultHierarchy(int row, CString path) {
  if (path.IsEmpty()) path = FromWx(m_pGrid->GetCellValue(row, FOLDER_COLUMN_PATH));
  const CString hierarchy = MakeUniqueHierarchy(DefaultHierarchy(path));
  // Recorded at once, so that the next row assigned in the same pass avoids this name or nests
  // below it.
  m_usedHierarchies.push_back(hierarchy);
  m_pGrid->SetCellValue(row, FOLDER_COLUMN_HIERARCHY, ToWx(hierarchy));
  m_pGrid->SetReadOnly(row, FOLDER_COLUMN_HIERARCHY, false);
  m_pGrid->SetCellValue(row, FOLDER_COLUMN_UPDATE, "1");
  m_pGrid->SetReadOnly(row, FOLDER_COLUMN_UPDATE, true);
}

// Works from the top row down, and the order shows in the result: "/m/Inbox" first gets "Inbox",
// after which "/m/Inbox/Old" finds that parent in use and gets "Inbox\Old". In the reverse order
// the second folder would be just "Old".
void CSearchEMLFolders::RecomputeDefaultHierarchies() {
  RebuildUsedHierarchies();
  for (int row = 0; row < m_pGrid->GetNumberRows(); ++row)
    if (m_pGrid->GetCellValue(row, FOLDER_COLUMN_UPDATE) != "1") AssignDefaultHierarchy(row, CString());
}

void CSearchEMLFolders::OnTrimLevelChanged() {
  const int rows = m_pGrid->GetNumberRows();
  // All marks are reset before anything is computed; otherwise RebuildUsedHierarchies would count
  // the old names as taken, and the rows would not be assigned again.
  for (int row = 0; row < rows; ++row) {
    m_pGrid->SetCellValue(row, FOLDER_COLUMN_HIERARCHY, wxString());
    m_pGrid->SetReadOnly(row, FOLDER_COLUMN_HIERARCHY, false);
    m_pGrid->SetCellValue(row, FOLDER_COLUMN_UPDATE, "0");
  }
  m_pTargetExample->SetLabel(ToWx(TrimHierarchy(kExampleSourcePath)));
  if (m_pTrimLevel->GetSelection() == 0) {
    RecomputeDefaultHierarchies();
    return;
  }
  // A fixed trim level makes no attempt at unique names, so two folders can end up with the same
  // hierarchy; OnOK refuses that among the checked rows.
  for (int row = 0; row < rows; ++row) {
    m_pGrid->SetCellValue(row, FOLDER_COLUMN_HIERARCHY,
                          ToWx(TrimHierarchy(FromWx(m_pGrid->GetCellValue(row, FOLDER_COLUMN_PATH)))));
    m_pGrid->SetCellValue(row, FOLDER_COLUMN_UPDATE, "1");
  }
}

// Compares paths exactly, case included, as the file system's names may differ in case alone.
bool CSearchEMLFolders::IsFolderInGrid(const CString& path) const {
  for (int row = 0; row < m_pGrid->GetNumberRows(); ++row)
    if (FromWx(m_pGrid->GetCellValue(row, FOLDER_COLUMN_PATH)) == path) return true;
  return false;
}

void CSearchEMLFolders::OnAdd() {
  if (m_strPath.IsEmpty()) {
    AfxMessageBox(u"Please select folder path using the browse button to search MSG folders.");
    return;
  }
  if (IsFolderInGrid(m_strPath)) {
    AfxMessageBox(u"MSG folder already exists.");
    return;
  }
  // A search stopped earlier leaves SCAN_STOP in the shared context, so the state is set back
  // before the folder is examined.
  m_scanContext.nRunState = SCAN_RUN;
  if (!FolderHasMsgFile(&m_scanContext, m_strPath)) {
    AfxMessageBox(u"Selected folder have no MSG File.");
    return;
  }
  const int row = m_pGrid->AppendEmptyRow();
  m_pGrid->SetCellValue(row, FOLDER_COLUMN_PATH, ToWx(m_strPath));
  m_pGrid->SetReadOnly(row, FOLDER_COLUMN_PATH, true);
  // The new row is not yet marked "1" and so does not count itself; edits and removals since the
  // last assignment are taken in before its name is chosen.
  RebuildUsedHierarchies();
  AssignDefaultHierarchy(row, m_strPath);
  // The new row stays unchecked; the header box shows that, without taking it as the state that
  // later rows get.
  m_pGrid->ShowCountedHeaderState();
  m_pGrid->ForceRefresh();
  SetControlsEnabled(true);
}

// Everything the worker reads is set before the thread exists: the run state, the search root and
// the searching flag. The controls are disabled first so that the grid is not edited while rows
// arrive.
void CSearchEMLFolders::OnSearch() {
  if (m_strPath.IsEmpty()) {
    AfxMessageBox(u"Please select folder path using browse button to search MSG folders.");
    return;
  }
  m_scanContext.nRunState = SCAN_RUN;
  m_strSearchRoot = m_strPath;  // the worker's own copy: the path may change while it runs
  SetControlsEnabled(false);
  m_bSearching = true;
  UpdateStopText();
  // Created suspended so that its handle is stored in m_worker before the thread can run and
  // finish.
  CWinThread* thread = AfxBeginThread(SearchThreadProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!thread) {
    // If no thread could be made, the end message is posted here instead, and the usual finishing
    // path turns the controls on again.
    PostMessage(m_hWnd, WM_FW_FINISHED, 0, 0);
    return;
  }
  m_worker = thread->GetThreadHandle();
  thread->ResumeThread();
}

UINT CSearchEMLFolders::SearchThreadProc(void* param) {
  auto* dialog = static_cast<CSearchEMLFolders*>(param);
  if (!dialog->m_strSearchRoot.IsEmpty())
    SearchMsgFolders(dialog->m_strSearchRoot, dialog->m_pGridControl.get(), dialog->m_pLabelSink.get(), dialog,
                     &dialog->m_scanContext);
  // Posted on both paths, also when the root is empty, because the dialog refuses to close until
  // this message has been handled.
  PostMessage(dialog->m_hWnd, WM_FW_FINISHED, 0, 0);
  return 0;
}

void CSearchEMLFolders::OnStop() {
  if (!m_bSearching) {
    EndModal(wxID_CANCEL);
    return;
  }
  // A stop is a request: the button is disabled against a second click, the flag is set, and the
  // dialog waits for the worker's end message before it counts the search as over.
  FindWindow(IDC_STOP)->Disable();
  m_scanContext.nRunState = SCAN_STOP;
}

// From here the stop button cancels and the window may close, though the other controls stay
// disabled until the timer fires.
void CSearchEMLFolders::OnSearchFinished() {
  m_bSearching = false;
  UpdateStopText();
  m_finishTimer.StartOnce(kFinishDelayMs);
}

void CSearchEMLFolders::OnRemove() {
  if (!m_pGrid->HasSelectedRow()) {
    AfxMessageBox(u"Please Select at least one folder.");
    return;
  }
  if (!AskConfirmation(u"Are you sure you want to remove selected files?")) return;
  // The remaining rows keep their hierarchies, and m_usedHierarchies may still hold removed names
  // until the next rebuild.
  m_pGrid->RemoveSelectedRows();
  m_pGrid->UpdateHeaderCheck();
  const bool rows = m_pGrid->GetNumberRows() > 0;
  FindWindow(IDC_REMOVE)->Enable(rows);
  FindWindow(IDC_REMOVE_ALL)->Enable(rows);
}

void CSearchEMLFolders::OnRemoveAll() {
  m_pGrid->RemoveAllRows();
  m_pGrid->UpdateHeaderCheck();
  FindWindow(IDC_REMOVE)->Disable();
  FindWindow(IDC_REMOVE_ALL)->Disable();
}

// Reports two kinds of clash: the return value for a source path already in the tree, and the
// reference for a hierarchy in use there. The reference is set to true but never cleared, so the
// caller must start it at false. The walk goes on after a hierarchy clash, so a path clash further
// down still takes precedence. Without a tree list nothing clashes.
bool CSearchEMLFolders::CheckTreeClash(const CString& path, const CString& hierarchy, bool& hierarchyClash) const {
  if (!m_pTreeFolders) return false;
  // Source paths are the file system's and keep their case; hierarchies name target folders,
  // whose names ignore case.
  auto trimmed = [](CString text) { return text.Trim(); };
  for (const ST_MSG_ITEM_FOLDER_INFO* folder : *m_pTreeFolders) {
    if (!folder) continue;
    if (trimmed(folder->strFolderPath) == trimmed(path)) return true;
    if (Upper(trimmed(folder->strFolderHierarchy)) == Upper(trimmed(hierarchy))) hierarchyClash = true;
  }
  return false;
}

void CSearchEMLFolders::ShowCellError(int row, int column, const CString& message) {
  // An empty cell has no text to colour red, so it gets a word first.
  if (m_pGrid->GetCellValue(row, column).empty()) m_pGrid->SetCellValue(row, column, "Unknown");
  m_pGrid->SetCellTextColour(row, column, wxColour(255, 0, 0));
  m_pGrid->ForceRefresh();
  AfxMessageBox(message);
}

// Checks the checked rows from top to bottom and stops at the first problem, leaving the dialog
// open with that cell in red. Unchecked rows are neither tested nor handed over.
bool CSearchEMLFolders::OnOK() {
  const int rows = m_pGrid->GetNumberRows();
  if (rows == 0) {
    AfxMessageBox(u"Please add at least one MSG folder on the list from using add button or using the search button.");
    return false;
  }
  // Clears the red left by an earlier attempt, so that a corrected cell does not stay marked.
  for (int row = 0; row < rows; ++row)
    for (int column : {FOLDER_COLUMN_PATH, FOLDER_COLUMN_HIERARCHY}) m_pGrid->SetCellTextColour(row, column, *wxBLACK);
  m_pGrid->ForceRefresh();
  if (!m_pGrid->HasCheckedRow()) {
    AfxMessageBox(u"Please select at least one MSG folder from the list.");
    return false;
  }
  std::vector<CString> accepted;
  for (int row = 0; row < rows; ++row) {
    if (!m_pGrid->IsRowChecked(row)) continue;
    CString hierarchy = FromWx(m_pGrid->GetCellValue(row, FOLDER_COLUMN_HIERARCHY));
    hierarchy.Trim();
    if (hierarchy.IsEmpty()) {
      ShowCellError(row, FOLDER_COLUMN_HIERARCHY, u"Folder Hierarchy must be required.");
      return false;
    }
    // The accepted hierarchies are kept in capitals, so "Inbox" in one row and "INBOX" in a later
    // one count as the same.
    if (std::find(accepted.begin(), accepted.end(), Upper(hierarchy)) != accepted.end()) {
      ShowCellError(row, FOLDER_COLUMN_HIERARCHY, CString(u"Folder Hierarchy \"") + hierarchy + u"\" cannot be same.");
      return false;
    }
    const CString path = FromWx(m_pGrid->GetCellValue(row, FOLDER_COLUMN_PATH));
    bool hierarchyClash = false;
    if (CheckTreeClash(path, hierarchy, hierarchyClash)) {
      ShowCellError(row, FOLDER_COLUMN_PATH, CString(u"MSG Folder \"") + path + u"\" already added in Tree.");
      return false;
    }
    if (hierarchyClash) {
      ShowCellError(row, FOLDER_COLUMN_HIERARCHY,
                    CString(u"Folder Hierarchy \"") + hierarchy + u"\" already added in Tree.");
      return false;
    }
    accepted.push_back(Upper(hierarchy));
  }
  // The result is gathered before the modal loop ends, and only after all checked rows have
  // passed.
  CollectResult();
  EndModal(wxID_OK);
  return true;
}

void CSearchEMLFolders::CollectResult() {
  // Entries from an earlier call are released first, since the list holds plain pointers made with
  // new below.
  DeleteFolderInfoList(m_result);
  for (int row = 0; row < m_pGrid->GetNumberRows(); ++row) {
    if (!m_pGrid->IsRowChecked(row)) continue;
    m_result.push_back(new ST_MSG_ITEM_FOLDER_INFO{FromWx(m_pGrid->GetCellValue(row, FOLDER_COLUMN_PATH)),
                                                   FromWx(m_pGrid->GetCellValue(row, FOLDER_COLUMN_HIERARCHY)),
                                                   nullptr});
  }
}
