// The About box: product name, version, legal notice, the maker's web page and mail addresses as
// links, two pictures, and two separator lines.
#pragma once
#include <wx/dialog.h>

#include <utility>

class CDlgAbout : public wxDialog {
 public:
  explicit CDlgAbout(wxWindow* parent);

  // The heights of the two separators for a client area of the given height.
  static std::pair<int, int> SeparatorRows(int clientHeight) { return {clientHeight / 2 + 10, clientHeight - 50}; }
  // Draws the separators from x = 170 to the right edge of the client area.
  static void DrawSeparators(wxDC& dc, const wxSize& client);

 private:
  void OnPaint(wxPaintEvent& event);
};
