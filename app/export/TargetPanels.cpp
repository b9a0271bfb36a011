#include "TargetPanels.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <climits>

#include "AppMessages.h"
#include "TargetSession.h"
#include "WxText.h"

namespace {

constexpr int kEditWidth = 300;

// The profiles of the mail library, read on a session of their own that is dropped at once.
bool ReadProfileNames(std::vector<CString>& names, CString& defaultName) {
  CTargetSession session;
  CString errorText;  // not shown: the combo stays empty
  return session.GetProfileNames(names, defaultName, errorText);
}


// The digits of a digits-only edit as a number; false when there are none. Values past the
// range of an int read as INT_MAX + 1, so that a range check refuses them.
bool ReadDigits(const wxString& text, int64_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (wxUniChar c : text) {
    if (c < '0' || c > '9') return false;
    value = std::min<int64_t>(value * 10 + (c.GetValue() - '0'), int64_t(INT_MAX) + 1);
  }
  return true;
}

ST_EXPORT_IN_GROUP AddExportInGroup(wxWindow* panel, wxSizer* sizer,
                                    std::initializer_list<std::pair<wxWindowID, const char*>> buttons) {
  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, panel, "Export In");
  ST_EXPORT_IN_GROUP group;
  bool first = true;
  for (const auto& [id, text] : buttons) {
    auto* button = new wxRadioButton(box->GetStaticBox(), id, text, wxDefaultPosition, wxDefaultSize,
                                     first ? wxRB_GROUP : 0);
    box->Add(button, 0, wxALL, 4);
    group.buttons.push_back(button);
    first = false;
  }
  sizer->Add(box, 0, wxALL | wxEXPAND, 6);
  group.Select(0);
  return group;
}

wxCheckBox* AddIncrementalBox(wxWindow* panel, wxSizer* sizer) {
  auto* box = new wxCheckBox(panel, 1103, "Incremental Export");
  sizer->Add(box, 0, wxALL, 6);
  return box;
}

}  // namespace

int ST_EXPORT_IN_GROUP::Selected() const {
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]->GetValue()) return int(i);
  return 0;
}

void ST_EXPORT_IN_GROUP::Select(int index) {
  if (index >= 0 && size_t(index) < buttons.size()) buttons[size_t(index)]->SetValue(true);
}

CExportTargetPanel::CExportTargetPanel(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL) {}

void CExportTargetPanel::BrowseTargetFolder(CString& folder) {
  wxDirDialog browser(this, "Select The Target Folder", ToWx(folder), wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON);
  if (browser.ShowModal() != wxID_OK) return;
  const CString chosen = FromWx(browser.GetPath());
  if (!chosen.IsEmpty()) folder = chosen;
}

wxTextCtrl* CExportTargetPanel::AddEdit(wxSizer* sizer, wxWindowID id, const char* label, long style,
                                        wxStaticText** labelOut, wxWindowID labelId) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  wxWindow* parent = this;
  if (auto* box = dynamic_cast<wxStaticBoxSizer*>(sizer)) parent = box->GetStaticBox();
  auto* text = new wxStaticText(parent, labelId, label, wxDefaultPosition, wxSize(110, -1));
  auto* edit = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(kEditWidth, -1), style);
  row->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  row->Add(edit, 1, wxEXPAND);
  sizer->Add(row, 0, wxALL | wxEXPAND, 4);
  if (labelOut) *labelOut = text;
  return edit;
}

wxTextCtrl* CExportTargetPanel::AddTargetFolderRow(wxSizer* sizer, std::function<void()> onBrowse) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  wxTextCtrl* folder = AddEdit(row, 1017, "Target Folder");
  auto* browse = new wxButton(this, 1018, "Browse...");
  row->Add(browse, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
  sizer->Add(row, 0, wxEXPAND);
  browse->Bind(wxEVT_BUTTON, [onBrowse](wxCommandEvent&) { onBrowse(); });
  return folder;
}

// EML panel.

CDlgExportInMSGEMLTarget::CDlgExportInMSGEMLTarget(wxWindow* parent) : CExportTargetPanel(parent, 144) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_pFolder = AddTargetFolderRow(sizer, [this] { OnBrowseTargetFolder(); });
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Create Folder Hierarchy by");
  m_pHierarchy = new wxCheckBox(box->GetStaticBox(), 1019, "Folder Name");
  box->Add(m_pHierarchy, 0, wxALL, 4);
  sizer->Add(box, 0, wxALL | wxEXPAND, 6);
  SetSizerAndFit(sizer);
  WriteControls();
}

void CDlgExportInMSGEMLTarget::ReadControls() {
  m_strTargetFolder = FromWx(m_pFolder->GetValue());
  m_bFolderNameHierarchy = m_pHierarchy->GetValue();
}

void CDlgExportInMSGEMLTarget::WriteControls() {
  m_pFolder->ChangeValue(ToWx(m_strTargetFolder));
  m_pHierarchy->SetValue(m_bFolderNameHierarchy != 0);
}

void CDlgExportInMSGEMLTarget::OnBrowseTargetFolder() {
  ReadControls();
  BrowseTargetFolder(m_strTargetFolder);
  WriteControls();
}

bool CDlgExportInMSGEMLTarget::ValidateTarget() {
  ReadControls();
  m_strTargetFolder.Trim();
  WriteControls();
  if (m_strTargetFolder.IsEmpty()) {
    AfxMessageBox(u"Please select the target folder to save MSG items To MSG Items.");
    return false;
  }
  return true;
}

void CDlgExportInMSGEMLTarget::FillChoices(ST_EXPORT_SNAPSHOT& choices) const {
  choices.eml.strTargetFolder = m_strTargetFolder;
  choices.eml.bFolderNameHierarchy = m_bFolderNameHierarchy != 0;
}

// PST panel.

CDlgExportInPSTTarget::CDlgExportInPSTTarget(wxWindow* parent) : CExportTargetPanel(parent, 145) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_pFolder = AddTargetFolderRow(sizer, [this] { OnBrowseTargetFolder(); });
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "PST File Options");
  wxWindow* group = box->GetStaticBox();
  m_pFileName = AddEdit(box, 1000, "File Name");
  m_pStoreName = AddEdit(box, 1001, "Store Name");
  m_pUnicode = new wxCheckBox(group, 1022, "Create Unicode");
  box->Add(m_pUnicode, 0, wxALL, 4);
  auto* password = new wxBoxSizer(wxHORIZONTAL);
  m_pPasswordBox = new wxCheckBox(group, 1023, "Password", wxDefaultPosition, wxSize(110, -1));
  m_pPassword = new wxTextCtrl(group, 1024, wxString(), wxDefaultPosition, wxSize(200, -1), wxTE_PASSWORD);
  password->Add(m_pPasswordBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  password->Add(m_pPassword, 0);
  box->Add(password, 0, wxALL, 4);
  auto* split = new wxBoxSizer(wxHORIZONTAL);
  m_pSplitBox = new wxCheckBox(group, 1062, "Split", wxDefaultPosition, wxSize(110, -1));
  m_pSplitSize = new wxTextCtrl(group, 1063, wxString(), wxDefaultPosition, wxSize(100, -1), 0,
                                wxTextValidator(wxFILTER_DIGITS));
  m_pUnit = new wxChoice(group, 1064);
  m_pUnit->Append("MB");
  m_pUnit->Append("GB");
  split->Add(m_pSplitBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  split->Add(m_pSplitSize, 0, wxRIGHT, 4);
  split->Add(m_pUnit, 0);
  box->Add(split, 0, wxALL, 4);
  m_pIncremental = new wxCheckBox(group, 1103, "Incremental Export");
  box->Add(m_pIncremental, 0, wxALL, 4);
  sizer->Add(box, 0, wxALL | wxEXPAND, 6);
  SetSizerAndFit(sizer);
  m_pPasswordBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnPasswordCheck(); });
  m_pSplitBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSplitCheck(); });
  WriteControls();
  m_pPassword->Enable(m_bPassword);
  m_pSplitSize->Enable(m_bSplit != 0);
  m_pUnit->Enable(m_bSplit != 0);
}

bool CDlgExportInPSTTarget::ReadControls() {
  m_strTargetFolder = FromWx(m_pFolder->GetValue());
  m_strFileName = FromWx(m_pFileName->GetValue());
  m_strStoreName = FromWx(m_pStoreName->GetValue());
  m_bCreateUnicode = m_pUnicode->GetValue();
  m_strPassword = FromWx(m_pPassword->GetValue());
  m_nSizeUnit = std::max(0, m_pUnit->GetSelection());
  m_bIncremental = m_pIncremental->GetValue();
  int64_t size = 0;
  if (!ReadDigits(m_pSplitSize->GetValue(), size)) return !m_bSplit;  // unused while "Split" is off
  m_nSplitSize = size > INT_MAX ? INT_MAX : int(size);
  m_bSplitSizeTooLarge = size > INT_MAX;
  return true;
}

void CDlgExportInPSTTarget::WriteControls() {
  m_pFolder->ChangeValue(ToWx(m_strTargetFolder));
  m_pFileName->ChangeValue(ToWx(m_strFileName));
  m_pStoreName->ChangeValue(ToWx(m_strStoreName));
  m_pUnicode->SetValue(m_bCreateUnicode != 0);
  m_pPasswordBox->SetValue(m_bPassword);
  m_pPassword->ChangeValue(ToWx(m_strPassword));
  m_pSplitBox->SetValue(m_bSplit != 0);
  m_pSplitSize->ChangeValue(m_bSplitSizeTooLarge ? m_pSplitSize->GetValue() : wxString::Format("%d", m_nSplitSize));
  m_pUnit->SetSelection(m_nSizeUnit);
  m_pIncremental->SetValue(m_bIncremental != 0);
}

void CDlgExportInPSTTarget::OnBrowseTargetFolder() {
  ReadControls();
  BrowseTargetFolder(m_strTargetFolder);
  WriteControls();
}

void CDlgExportInPSTTarget::OnPasswordCheck() {
  m_bPassword = !m_bPassword;
  m_pPasswordBox->SetValue(m_bPassword);
  m_pPassword->Enable(m_bPassword);
}

void CDlgExportInPSTTarget::OnSplitCheck() {
  m_bSplit = !m_bSplit;
  m_pSplitBox->SetValue(m_bSplit != 0);
  m_pSplitSize->Enable(m_bSplit != 0);
  m_pUnit->Enable(m_bSplit != 0);
}

bool CDlgExportInPSTTarget::ValidateTarget() {
  if (!ReadControls()) {
    AfxMessageBox(u"Please enter an integer.");
    return false;
  }
  m_strTargetFolder.Trim();
  WriteControls();
  const char16_t* failure = nullptr;
  if (m_strTargetFolder.IsEmpty()) failure = u"Please select the target folder to create a PST file.";
  else if (m_strFileName.IsEmpty()) failure = u"Please enter the PST file name for the further process.";
  else if (m_strStoreName.IsEmpty()) failure = u"Please enter the PST store name for the further process.";
  else if (m_bPassword && m_strPassword.IsEmpty()) failure = u"Please enter the password to protect the PST file.";
  if (failure) {
    AfxMessageBox(failure);
    return false;
  }
  if (!m_bSplit) return true;
  const bool megabytes = m_nSizeUnit == 0;
  const int low = megabytes ? 100 : 1, high = megabytes ? 51200 : 50;
  if (m_bSplitSizeTooLarge || m_nSplitSize < low || m_nSplitSize > high) {
    AfxMessageBox(megabytes ? u"PST file size should be between \"100 MB\" to \"51200 MB\"."
                            : u"PST file size should be between \"1 GB\" to \"50 GB\".");
    return false;
  }
  m_nSplitSizeBytes = int64_t(m_nSplitSize) * (megabytes ? 1048576LL : 1073741824LL);
  return true;
}

void CDlgExportInPSTTarget::FillChoices(ST_EXPORT_SNAPSHOT& choices) const {
  ST_PST_TARGET_CHOICES& pst = choices.pst;
  pst.strTargetFolder = m_strTargetFolder;
  pst.strFileName = m_strFileName;
  pst.strStoreName = m_strStoreName;
  pst.bPassword = m_bPassword;
  pst.strPassword = m_strPassword;
  pst.bCreateUnicode = m_bCreateUnicode != 0;
  pst.bSplit = m_bSplit != 0;
  pst.nSplitSizeBytes = m_nSplitSizeBytes;
  pst.bIncremental = m_bIncremental != 0;
}

// Exchange panel.

CDlgExportInLiveExchTarget::CDlgExportInLiveExchTarget(wxWindow* parent) : CExportTargetPanel(parent, 146) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_pExchangeName = AddEdit(sizer, 1027, "Exchange Name");
  m_pMailbox = AddEdit(sizer, 1028, "Mailbox Name", 0, &m_pMailboxLabel, 1025);
  m_pHosted = new wxCheckBox(this, 1030, "For Hosted Exchange");
  sizer->Add(m_pHosted, 0, wxALL, 4);
  m_pPassword = AddEdit(sizer, 1029, "Password", wxTE_PASSWORD, &m_pPasswordLabel, 1026);
  m_exportIn = AddExportInGroup(this, sizer, {{1086, "Mailbox"}, {1087, "Public Folder"}, {1088, "Archive Mailbox"}});
  m_pIncremental = AddIncrementalBox(this, sizer);
  SetSizerAndFit(sizer);
  m_pHosted->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnHostedExchange(); });
  WriteControls();
  m_pPasswordLabel->Disable();
  m_pPassword->Disable();
}

void CDlgExportInLiveExchTarget::ReadControls() {
  m_strExchangeName = FromWx(m_pExchangeName->GetValue());
  m_strMailbox = FromWx(m_pMailbox->GetValue());
  m_bHostedExchange = m_pHosted->GetValue();
  m_strPassword = FromWx(m_pPassword->GetValue());
  m_nExportIn = m_exportIn.Selected();
  m_bIncremental = m_pIncremental->GetValue();
}

void CDlgExportInLiveExchTarget::WriteControls() {
  m_pExchangeName->ChangeValue(ToWx(m_strExchangeName));
  m_pMailbox->ChangeValue(ToWx(m_strMailbox));
  m_pHosted->SetValue(m_bHostedExchange != 0);
  m_pPassword->ChangeValue(ToWx(m_strPassword));
  m_exportIn.Select(m_nExportIn);
  m_pIncremental->SetValue(m_bIncremental != 0);
}

void CDlgExportInLiveExchTarget::OnHostedExchange() {
  const bool hosted = m_pHosted->GetValue();
  m_pPasswordLabel->Enable(hosted);
  m_pPassword->Enable(hosted);
  m_pMailbox->ChangeValue(wxString());
  m_pMailboxLabel->SetLabel(hosted ? "Email" : "Mailbox Name");
}

bool CDlgExportInLiveExchTarget::ValidateTarget() {
  ReadControls();
  m_strExchangeName.Trim();
  m_strMailbox.Trim();
  WriteControls();
  CString message;
  if (m_strExchangeName.IsEmpty()) message = u"Please Enter Exchange Name.";
  else if (!m_bHostedExchange && m_strMailbox.IsEmpty()) message = u"Please Enter User Name.";
  else if (m_bHostedExchange && m_strMailbox.IsEmpty()) message = u"Please Enter User Email Id.";
  else if (m_bHostedExchange && m_strMailbox.Find(u'@') < 0)
    message = u"Please Enter User Email Id like \"john.smith@example.com\"";
  else if (m_bHostedExchange && m_strPassword.IsEmpty()) message = u"Please Enter Hosted Password.";
  m_nTargetKind = m_nExportIn == 1 ? 2 : m_nExportIn == 2 ? 3 : 1;
  if (message.IsEmpty()) return true;
  AfxMessageBox(message);
  return false;
}

void CDlgExportInLiveExchTarget::FillChoices(ST_EXPORT_SNAPSHOT& choices) const {
  ST_EXCHANGE_TARGET_CHOICES& exchange = choices.exchange;
  exchange.strExchangeName = m_strExchangeName;
  exchange.strMailbox = m_strMailbox;
  exchange.bHostedExchange = m_bHostedExchange != 0;
  exchange.strPassword = m_strPassword;
  exchange.nTargetKind = m_nTargetKind;
  exchange.bIncremental = m_bIncremental != 0;
}

// Office 365 panel.

CDlgExportInOffice365Target::CDlgExportInOffice365Target(wxWindow* parent) : CExportTargetPanel(parent, 147) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_pUserName = AddEdit(sizer, 1032, "User Name");
  m_pPassword = AddEdit(sizer, 1024, "Password", wxTE_PASSWORD, nullptr, 1026);
  m_exportIn = AddExportInGroup(this, sizer, {{1086, "Mailbox"}, {1087, "Public Folder"}, {1088, "Archive Mailbox"}});
  m_pIncremental = AddIncrementalBox(this, sizer);
  SetSizerAndFit(sizer);
  WriteControls();
}

void CDlgExportInOffice365Target::ReadControls() {
  m_strUserName = FromWx(m_pUserName->GetValue());
  m_strPassword = FromWx(m_pPassword->GetValue());
  m_nExportIn = m_exportIn.Selected();
  m_bIncremental = m_pIncremental->GetValue();
}

void CDlgExportInOffice365Target::WriteControls() {
  m_pUserName->ChangeValue(ToWx(m_strUserName));
  m_pPassword->ChangeValue(ToWx(m_strPassword));
  m_exportIn.Select(m_nExportIn);
  m_pIncremental->SetValue(m_bIncremental != 0);
}

bool CDlgExportInOffice365Target::ValidateTarget() {
  ReadControls();
  m_strUserName.Trim();
  m_strPassword.Trim();
  WriteControls();
  CString message;
  if (m_strUserName.IsEmpty()) message = u"Please Enter the office365 User Name.";
  else if (m_strUserName.Find(u'@') < 0)
    message = u"Please Enter the office365 User Name like \"john.smith@example.onmicrosoft.com\"";
  else if (m_strPassword.IsEmpty()) message = u"Please Enter Office365 User Password.";
  m_nTargetKind = m_nExportIn == 1 ? 5 : m_nExportIn == 2 ? 6 : 4;
  if (message.IsEmpty()) return true;
  AfxMessageBox(message);
  return false;
}

void CDlgExportInOffice365Target::FillChoices(ST_EXPORT_SNAPSHOT& choices) const {
  ST_OFFICE365_TARGET_CHOICES& office = choices.office365;
  office.strUserName = m_strUserName;
  office.strPassword = m_strPassword;
  office.nTargetKind = m_nTargetKind;
  office.bIncremental = m_bIncremental != 0;
}

// Profile panel.

DlgExportInProfileTarget::DlgExportInProfileTarget(wxWindow* parent) : CExportTargetPanel(parent, 148) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, "Select Profile", wxDefaultPosition, wxSize(110, -1)), 0,
           wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  m_cmbProfile = new wxChoice(this, 1032, wxDefaultPosition, wxSize(kEditWidth - 90, -1));
  row->Add(m_cmbProfile, 1, wxRIGHT, 4);
  auto* refresh = new wxButton(this, 1079, "Refresh");
  row->Add(refresh, 0);
  sizer->Add(row, 0, wxALL | wxEXPAND, 4);
  m_exportIn = AddExportInGroup(this, sizer,
                                {{1089, "Default Store"}, {1087, "Public Folder"}, {1086, "Selected Mailbox/Archive Store"}});
  m_pIncremental = AddIncrementalBox(this, sizer);
  SetSizerAndFit(sizer);
  refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefreshProfiles(); });
  ListProfiles(true);
}

void DlgExportInProfileTarget::ListProfiles(bool selectDefault) {
  std::vector<CString> names;
  CString defaultName;
  ReadProfileNames(names, defaultName);  // a failure leaves the list empty
  FillProfileCombo(names, selectDefault ? defaultName : CString());
}

void DlgExportInProfileTarget::OnRefreshProfiles() { ListProfiles(false); }

void DlgExportInProfileTarget::FillProfileCombo(const std::vector<CString>& names, const CString& selected) {
  m_cmbProfile->Clear();
  if (names.empty()) return;
  int insertAt = 0, selection = 0;
  for (const CString& name : names) {
    if (name == selected) selection = insertAt;
    if (name.IsEmpty()) continue;
    m_cmbProfile->Insert(ToWx(name), unsigned(insertAt));
    ++insertAt;
  }
  if (m_cmbProfile->GetCount() > 0) m_cmbProfile->SetSelection(std::min(selection, int(m_cmbProfile->GetCount()) - 1));
}

bool DlgExportInProfileTarget::ValidateTarget() {
  m_nExportIn = m_exportIn.Selected();
  m_bIncremental = m_pIncremental->GetValue();
  m_bDefaultStore = false;
  if (m_nExportIn == 1) {
    m_nTargetKind = 2;
  } else if (m_nExportIn == 2) {
    m_nTargetKind = 1;
  } else {
    m_nTargetKind = 1;
    m_bDefaultStore = true;
  }
  m_strProfileName = FromWx(m_cmbProfile->GetStringSelection());
  if (m_strProfileName.IsEmpty()) {
    AfxMessageBox(u"Please Select a profile name from the combo box.");
    return false;
  }
  return true;
}

void DlgExportInProfileTarget::FillChoices(ST_EXPORT_SNAPSHOT& choices) const {
  ST_PROFILE_TARGET_CHOICES& profile = choices.profile;
  profile.strProfileName = m_strProfileName;
  profile.nTargetKind = m_nTargetKind;
  profile.bDefaultStore = m_bDefaultStore;
  profile.bIncremental = m_bIncremental != 0;
}
