#include "DlgFilter.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "AppMessages.h"
#include "ExportFilter.h"
#include "WxText.h"

CDlgFilter::CDlgFilter(wxWindow* parent) : wxPanel(parent, 151), m_criteria(3) {
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Select Export Filter Criteria");
  wxWindow* group = box->GetStaticBox();
  const struct {
    int box, edit, mode;
    const char* text;
  } rows[] = {{1037, 1038, 1090, "Subject"}, {1039, 1040, 1091, "From"}, {1041, 1042, 1092, "To"}};
  for (int index = 0; index < 3; ++index) {
    Criterion& criterion = m_criteria[size_t(index)];
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    criterion.pBox = new wxCheckBox(group, rows[index].box, rows[index].text, wxDefaultPosition, wxSize(90, -1));
    criterion.pEdit = new wxTextCtrl(group, rows[index].edit, wxString(), wxDefaultPosition, wxSize(260, -1));
    criterion.pMode = new wxChoice(group, rows[index].mode);
    criterion.pMode->Append("Include");
    criterion.pMode->Append("Exclude");
    criterion.pMode->SetSelection(0);
    row->Add(criterion.pBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(criterion.pEdit, 1, wxRIGHT, 6);
    row->Add(criterion.pMode, 0);
    box->Add(row, 0, wxALL | wxEXPAND, 4);
    criterion.pBox->Bind(wxEVT_CHECKBOX, [this, index](wxCommandEvent&) { OnCriterionCheck(index); });
  }
  auto* note = new wxStaticText(group, 1046, "Use separator ; for multi value filter");
  note->SetFont(note->GetFont().Italic());
  box->Add(note, 0, wxALL, 4);
  SetSizerAndFit(box);
  // Every criterion starts on and is then toggled once: all of them off.
  for (int index = 0; index < 3; ++index) OnCriterionCheck(index);
}

void CDlgFilter::OnCriterionCheck(int index) {
  Criterion& criterion = m_criteria[size_t(index)];
  criterion.bOn = !criterion.bOn;
  criterion.pBox->SetValue(criterion.bOn != 0);
  criterion.pEdit->Enable(criterion.bOn != 0);
  criterion.pMode->Enable(criterion.bOn != 0);
}

bool CDlgFilter::ValidateFilter() {
  static const char16_t* const kMessages[] = {u"Please enter \"subject name\" to filter items",
                                              u"Please enter \"From\" to filter items",
                                              u"Please enter \"To\" to filter items"};
  const char16_t* failure = nullptr;
  for (size_t index = 0; index < m_criteria.size(); ++index) {
    Criterion& criterion = m_criteria[index];
    criterion.strKeywords = FromWx(criterion.pEdit->GetValue());
    criterion.nMode = std::max(0, criterion.pMode->GetSelection());
    if (!criterion.bOn) continue;
    criterion.strKeywords.Trim(u" \t\r\n\v\f;");
    criterion.pEdit->ChangeValue(ToWx(criterion.strKeywords));
    if (!failure && criterion.strKeywords.IsEmpty()) failure = kMessages[index];
  }
  if (!failure) return true;
  AfxMessageBox(failure);
  return false;
}

void CDlgFilter::FillExportFilter(ST_EXPORT_FILTER& filter) const {
  struct Target {
    KeywordList* keywords;
    bool* enabled;
    bool* include;
  } const targets[] = {{&filter.lstSubjectKeywords, &filter.bSubjectEnabled, &filter.bSubjectInclude},
                       {&filter.lstFromKeywords, &filter.bFromEnabled, &filter.bFromInclude},
                       {&filter.lstToKeywords, &filter.bToEnabled, &filter.bToInclude}};
  for (size_t index = 0; index < m_criteria.size(); ++index) {
    const Criterion& criterion = m_criteria[index];
    if (!criterion.bOn) continue;
    SplitFilterValues(*targets[index].keywords, criterion.strKeywords);
    *targets[index].enabled = true;
    *targets[index].include = criterion.nMode != 1;
  }
}

void SplitFilterValues(std::vector<CString>& list, const CString& text) {
  CString rest = text;
  rest.Trim(u';');
  for (int at = rest.Find(u';'); at > 0; at = rest.Find(u';')) {
    CString piece = rest.Left(at);
    piece.Trim(u';');
    if (!piece.IsEmpty()) list.push_back(piece);
    rest = rest.Mid(at);
    rest.Trim(u';');
  }
  if (!rest.IsEmpty()) list.push_back(rest);
}
