// The caption bar above the item list: one left-aligned line of text, drawn flat or with a soft
// gradient by the visual theme.
#pragma once
#include <wx/panel.h>

class CCaptionBar : public wxPanel {
 public:
  explicit CCaptionBar(wxWindow* parent, wxWindowID id);

  void SetText(const wxString& text);
  wxString GetText() const { return m_text; }
  void SetFlatStyle(bool flat, const wxColour& background, const wxColour& accent);
  bool IsFlatStyle() const { return m_flat; }
  wxColour GetAccentColour() const { return m_accent; }

 private:
  void OnPaint(wxPaintEvent& event);

  wxString m_text;
  bool m_flat = false;
  wxColour m_background;
  wxColour m_accent;
};
