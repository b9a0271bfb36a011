/*
 * Shows the state of an export run as three text lines and two bars. The owner clears the panel
 * with ResetProgress and passes snapshots to ShowProgress, which touches only the controls whose
 * value differs, so frequent calls cause little redrawing.
 */
#include "DlgExportProgress.h"

#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "WxText.h"

namespace {
constexpr int kWidth = 520;

// A label whose new text is set only when it differs, so an unchanged line is not redrawn.
void SetText(wxStaticText* label, const wxString& text) {
  // Comparing first makes a repeated call with the same text cost no repaint.
  if (label->GetLabel() != text) label->SetLabel(text);
}
}  // namespace

CDlgExportProgress::CDlgExportProgress(wxWindow* parent) : wxPanel(parent, 150) {
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Export Status");
  wxWindow* group = box->GetStaticBox();
  // Long folder paths are shortened in the middle, keeping both ends readable, and a new text does
  // not resize the label.
  const long lineStyle = wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE;
  m_pFolder = new wxStaticText(group, 1047, wxString(), wxDefaultPosition, wxSize(kWidth, -1), lineStyle);
  m_pHierarchy = new wxStaticText(group, 1051, wxString(), wxDefaultPosition, wxSize(kWidth, -1), lineStyle);
  // Both bars have a range of 100, so the view's bar values are shown on that scale.
  m_pItemBar = new wxGauge(group, 1048, 100, wxDefaultPosition, wxSize(kWidth, -1));
  m_pFolderBar = new wxGauge(group, 1049, 100, wxDefaultPosition, wxSize(kWidth, -1));
  m_pCount = new wxStaticText(group, 1050, wxString(), wxDefaultPosition, wxSize(kWidth, -1), wxST_NO_AUTORESIZE);
  for (wxWindow* window : std::initializer_list<wxWindow*>{m_pFolder, m_pHierarchy, m_pItemBar, m_pFolderBar, m_pCount})
    box->Add(window, 0, wxALL | wxEXPAND, 4);
  SetSizerAndFit(box);
  ResetProgress();
}

void CDlgExportProgress::ResetProgress() {
  SetText(m_pHierarchy, wxString());
  SetText(m_pFolder, wxString());
  SetText(m_pCount, wxString());
  m_pItemBar->SetValue(0);
  m_pFolderBar->SetValue(0);
}

void CDlgExportProgress::ShowProgress(const ST_EXPORT_PROGRESS_VIEW& view) {
  // Counts the calls, including those that find nothing to change.
  ++m_nPaints;
  SetText(m_pFolder, ToWx(GetFolderLineText(view)));
  SetText(m_pHierarchy, ToWx(GetHierarchyLineText(view)));
  SetText(m_pCount, ToWx(GetItemCountText(view)));
  if (m_pItemBar->GetValue() != view.nItemBar) m_pItemBar->SetValue(view.nItemBar);
  if (m_pFolderBar->GetValue() != view.nFolderBar) m_pFolderBar->SetValue(view.nFolderBar);
}
