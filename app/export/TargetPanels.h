// The target panels of the "Export Item" dialog, one per export type. Each collects and checks the
// settings of its target; ValidateTarget shows the first failing rule's message and sets the
// derived fields, FillChoices copies the fields into the run's choices.
#pragma once
#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "CString.h"
#include "ExportSnapshot.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class CExportTargetPanel : public wxPanel {
 public:
  CExportTargetPanel(wxWindow* parent, wxWindowID id);
  virtual bool ValidateTarget() = 0;
  virtual void FillChoices(ST_EXPORT_SNAPSHOT& choices) const = 0;

 protected:
  // The folder browser of the EML and PST panels: the chosen folder into `folder`.
  void BrowseTargetFolder(CString& folder);
  // Rows of a label and a control, and the group boxes of a panel.
  // "Target Folder" with its edit (1017, returned) and "Browse..." (1018).
  wxTextCtrl* AddTargetFolderRow(wxSizer* sizer, std::function<void()> onBrowse);
  wxTextCtrl* AddEdit(wxSizer* sizer, wxWindowID id, const char* label, long style = 0,
                      wxStaticText** labelOut = nullptr, wxWindowID labelId = wxID_ANY);
};

// Export type 0: ".eml" files below a folder.
class CDlgExportInMSGEMLTarget : public CExportTargetPanel {
 public:
  explicit CDlgExportInMSGEMLTarget(wxWindow* parent);
  bool ValidateTarget() override;
  void FillChoices(ST_EXPORT_SNAPSHOT& choices) const override;
  void OnBrowseTargetFolder();

  CString m_strTargetFolder;
  int m_bFolderNameHierarchy = 1;

 private:
  void ReadControls();
  void WriteControls();
  wxTextCtrl* m_pFolder = nullptr;      // 1017
  wxCheckBox* m_pHierarchy = nullptr;   // 1019
};

// Export type 1: PST files, split at a size, with a password, incremental.
class CDlgExportInPSTTarget : public CExportTargetPanel {
 public:
  explicit CDlgExportInPSTTarget(wxWindow* parent);
  bool ValidateTarget() override;
  void FillChoices(ST_EXPORT_SNAPSHOT& choices) const override;
  void OnBrowseTargetFolder();
  void OnPasswordCheck();
  void OnSplitCheck();

  int m_bSplit = 0;
  bool m_bPassword = false;
  CString m_strTargetFolder;
  int m_bCreateUnicode = 1;
  CString m_strPassword;
  CString m_strStoreName = u"Drevik";
  CString m_strFileName = u"Drevik_Parvello";
  int m_nSizeUnit = 0;  // 0 "MB", 1 "GB"
  int64_t m_nSplitSizeBytes = 0;
  int m_nSplitSize = 0;
  int m_bIncremental = 0;

 private:
  // False (with the platform's message) when the split size cannot be read as a number.
  bool ReadControls();
  void WriteControls();
  bool m_bSplitSizeTooLarge = false;  // the split edit holds a number past any valid size
  wxTextCtrl* m_pFolder = nullptr;     // 1017
  wxTextCtrl* m_pFileName = nullptr;   // 1000
  wxTextCtrl* m_pStoreName = nullptr;  // 1001
  wxCheckBox* m_pUnicode = nullptr;    // 1022
  wxCheckBox* m_pPasswordBox = nullptr;  // 1023
  wxTextCtrl* m_pPassword = nullptr;   // 1024
  wxCheckBox* m_pSplitBox = nullptr;   // 1062
  wxTextCtrl* m_pSplitSize = nullptr;  // 1063
  wxChoice* m_pUnit = nullptr;         // 1064
  wxCheckBox* m_pIncremental = nullptr;  // 1103
};

// The "Export In" choice of the mailbox and profile panels.
struct ST_EXPORT_IN_GROUP {
  std::vector<wxRadioButton*> buttons;
  int Selected() const;
  void Select(int index);
};

// Export type 2: an Exchange mailbox, on-premises or hosted.
class CDlgExportInLiveExchTarget : public CExportTargetPanel {
 public:
  explicit CDlgExportInLiveExchTarget(wxWindow* parent);
  bool ValidateTarget() override;
  void FillChoices(ST_EXPORT_SNAPSHOT& choices) const override;
  void OnHostedExchange();

  int m_nTargetKind = 0;
  CString m_strExchangeName;
  CString m_strMailbox;
  int m_bHostedExchange = 0;
  CString m_strPassword;
  int m_nExportIn = 0;
  int m_bIncremental = 0;

 private:
  void ReadControls();
  void WriteControls();
  wxTextCtrl* m_pExchangeName = nullptr;  // 1027
  wxStaticText* m_pMailboxLabel = nullptr;  // 1025
  wxTextCtrl* m_pMailbox = nullptr;       // 1028
  wxCheckBox* m_pHosted = nullptr;        // 1030
  wxStaticText* m_pPasswordLabel = nullptr;  // 1026
  wxTextCtrl* m_pPassword = nullptr;      // 1029
  ST_EXPORT_IN_GROUP m_exportIn;          // 1086-1088
  wxCheckBox* m_pIncremental = nullptr;   // 1103
};

// Export type 3: an Office 365 mailbox.
class CDlgExportInOffice365Target : public CExportTargetPanel {
 public:
  explicit CDlgExportInOffice365Target(wxWindow* parent);
  bool ValidateTarget() override;
  void FillChoices(ST_EXPORT_SNAPSHOT& choices) const override;

  int m_nTargetKind = 0;
  CString m_strUserName;
  CString m_strPassword;
  int m_nExportIn = 0;
  int m_bIncremental = 0;

 private:
  void ReadControls();
  void WriteControls();
  wxTextCtrl* m_pUserName = nullptr;     // 1032
  wxTextCtrl* m_pPassword = nullptr;     // 1024
  ST_EXPORT_IN_GROUP m_exportIn;         // 1086-1088
  wxCheckBox* m_pIncremental = nullptr;  // 1103
};

// Export type 4: the store of an Outlook profile.
class DlgExportInProfileTarget : public CExportTargetPanel {
 public:
  explicit DlgExportInProfileTarget(wxWindow* parent);
  bool ValidateTarget() override;
  void FillChoices(ST_EXPORT_SNAPSHOT& choices) const override;
  void OnRefreshProfiles();
  void FillProfileCombo(const std::vector<CString>& names, const CString& selected);
  wxChoice* GetProfileCombo() const { return m_cmbProfile; }

  bool m_bDefaultStore = false;
  CString m_strProfileName;
  int m_nTargetKind = 0;
  int m_nExportIn = 0;
  int m_bIncremental = 0;

 private:
  void ListProfiles(bool selectDefault);
  wxChoice* m_cmbProfile = nullptr;      // 1032
  ST_EXPORT_IN_GROUP m_exportIn;         // 1089, 1087, 1086
  wxCheckBox* m_pIncremental = nullptr;  // 1103
};
