// A tree control with a check box before every item. The boxes are state images drawn by the
// desktop's own renderer. A left click on a box toggles that item only: no selection change and
// no other handling. Items inserted through InsertSorted start with an unchecked box.
#pragma once
#include <wx/treectrl.h>

class CCheckTreeCtrl : public wxTreeCtrl {
 public:
  CCheckTreeCtrl(wxWindow* parent, wxWindowID id, long style);

  // Inserts a child at its place in the order of the children's texts (compared without regard
  // to case, as the desktop's file lists sort), after the children of an equal text.
  wxTreeItemId InsertSorted(const wxTreeItemId& parent, const wxString& text, int image, int selectedImage);

  bool IsChecked(const wxTreeItemId& item) const;
  void SetChecked(const wxTreeItemId& item, bool checked);

  // Items in depth-first order: an item, everything below it, then its next sibling.
  template <class Visit>
  void WalkBelow(const wxTreeItemId& parent, Visit&& visit) const {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie)) {
      visit(child);
      WalkBelow(child, visit);
    }
  }

 private:
  void OnLeftDown(wxMouseEvent& event);
  wxImageList m_boxes;
};
