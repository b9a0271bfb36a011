#include "CheckTreeCtrl.h"

#include <wx/dcmemory.h>
#include <wx/renderer.h>
#include <wx/settings.h>

namespace {

constexpr int kUnchecked = 0;
constexpr int kChecked = 1;

wxBitmap DrawBox(wxWindow* window, int size, bool checked) {
  wxBitmap bitmap(size, size);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  dc.Clear();
  wxRendererNative::Get().DrawCheckBox(window, dc, wxRect(0, 0, size, size), checked ? int(wxCONTROL_CHECKED) : 0);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

CCheckTreeCtrl::CCheckTreeCtrl(wxWindow* parent, wxWindowID id, long style)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style), m_boxes(16, 16, true, 2) {
  m_boxes.Add(DrawBox(this, 16, false));
  m_boxes.Add(DrawBox(this, 16, true));
  SetStateImageList(&m_boxes);
  Bind(wxEVT_LEFT_DOWN, &CCheckTreeCtrl::OnLeftDown, this);
}

wxTreeItemId CCheckTreeCtrl::InsertSorted(const wxTreeItemId& parent, const wxString& text, int image,
                                          int selectedImage) {
  size_t position = 0;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie)) {
    if (GetItemText(child).CmpNoCase(text) > 0) break;
    ++position;
  }
  const wxTreeItemId item = InsertItem(parent, position, text, image, selectedImage);
  SetChecked(item, false);
  return item;
}

bool CCheckTreeCtrl::IsChecked(const wxTreeItemId& item) const {
  return item.IsOk() && GetItemState(item) == kChecked;
}

void CCheckTreeCtrl::SetChecked(const wxTreeItemId& item, bool checked) {
  if (item.IsOk()) SetItemState(item, checked ? kChecked : kUnchecked);
}

void CCheckTreeCtrl::OnLeftDown(wxMouseEvent& event) {
  int flags = 0;
  const wxTreeItemId item = HitTest(event.GetPosition(), flags);
  if (item.IsOk() && (flags & wxTREE_HITTEST_ONITEMSTATEICON)) {
    SetChecked(item, !IsChecked(item));
    return;
  }
  event.Skip();
}
