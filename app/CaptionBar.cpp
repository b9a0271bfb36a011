#include "CaptionBar.h"

#include <wx/dcbuffer.h>

CCaptionBar::CCaptionBar(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id), m_background(194, 216, 241), m_accent(0, 122, 204) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetMinSize(wxSize(-1, GetCharHeight() + 10));
  Bind(wxEVT_PAINT, &CCaptionBar::OnPaint, this);
}

void CCaptionBar::SetText(const wxString& text) {
  const bool redraw = text.empty() || m_text.empty();
  m_text = text;
  Refresh();
  if (redraw) Update();  // the bar appears or disappears at once
}

void CCaptionBar::SetFlatStyle(bool flat, const wxColour& background, const wxColour& accent) {
  m_flat = flat;
  m_background = background;
  m_accent = accent;
  Refresh();
}

void CCaptionBar::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxRect area = GetClientRect();
  if (m_flat) {
    dc.SetBrush(wxBrush(m_background));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(area);
  } else {
    dc.GradientFillLinear(area, m_background.ChangeLightness(120), m_background, wxSOUTH);
  }
  dc.SetPen(wxPen(m_accent, 2));
  dc.DrawLine(area.GetLeft(), area.GetBottom(), area.GetRight() + 1, area.GetBottom());
  dc.SetTextForeground(m_background.GetLuminance() < 0.5 ? *wxWHITE : *wxBLACK);
  dc.SetFont(GetFont().Bold());
  dc.DrawLabel(m_text, area.Deflate(6, 0), wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
}
