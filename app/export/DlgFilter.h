// "Select Export Filter Criteria": subject, From and To keywords, each switched on by its box and
// either included or excluded; ";" separates several keywords.
#pragma once
#include <wx/panel.h>

#include <vector>

#include "CString.h"

struct ST_EXPORT_FILTER;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

class CDlgFilter : public wxPanel {
 public:
  explicit CDlgFilter(wxWindow* parent);

  // Trims each criterion that is on; the first one left empty gives its message.
  bool ValidateFilter();
  void FillExportFilter(ST_EXPORT_FILTER& filter) const;
  void OnCriterionCheck(int criterion);

  struct Criterion {
    int bOn = 1;
    CString strKeywords;
    int nMode = 0;  // 0 "Include", 1 "Exclude"
    wxCheckBox* pBox = nullptr;
    wxTextCtrl* pEdit = nullptr;
    wxChoice* pMode = nullptr;
  };
  enum : int { SUBJECT = 0, FROM = 1, TO = 2 };
  Criterion& GetCriterion(int index) { return m_criteria[size_t(index)]; }

 private:
  std::vector<Criterion> m_criteria;
};

// The keywords of a filter text: pieces between ";", each trimmed of ";", empty ones dropped;
// white space stays.
void SplitFilterValues(std::vector<CString>& list, const CString& text);
