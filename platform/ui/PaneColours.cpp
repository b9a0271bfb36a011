#include "PaneColours.h"

#include <wx/grid.h>
#include <wx/ribbon/art.h>
#include <wx/settings.h>
#include <wx/webview.h>

#include <cmath>

namespace {

double Channel(unsigned char value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const wxColour& colour) {
  return 0.2126 * Channel(colour.Red()) + 0.7152 * Channel(colour.Green()) + 0.0722 * Channel(colour.Blue());
}

wxColour Or(const wxColour& colour, wxSystemColour fallback) {
  return colour.IsOk() ? colour : wxSystemSettings::GetColour(fallback);
}

void ColourGrid(wxGrid* grid, const ST_PANE_COLOURS& colours) {
  grid->SetDefaultCellBackgroundColour(Or(colours.background, wxSYS_COLOUR_WINDOW));
  grid->SetDefaultCellTextColour(Or(colours.text, wxSYS_COLOUR_WINDOWTEXT));
  grid->SetLabelBackgroundColour(Or(colours.background, wxSYS_COLOUR_BTNFACE));
  grid->SetLabelTextColour(Or(colours.text, wxSYS_COLOUR_WINDOWTEXT));
  grid->SetGridLineColour(colours.background.IsOk() ? colours.background.ChangeLightness(130)
                                                    : wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT));
  grid->ForceRefresh();
}

}  // namespace

bool IsDarkLook(const ST_THEME_LOOK& look) { return RelativeLuminance(look.primary) < 0.2; }

ST_PANE_COLOURS GetPaneColours(const ST_THEME_LOOK& look) {
  if (!IsDarkLook(look)) return {};
  return {look.primary.ChangeLightness(60), wxColour(240, 240, 240)};
}

double ContrastRatio(const wxColour& a, const wxColour& b) {
  double lighter = RelativeLuminance(a), darker = RelativeLuminance(b);
  if (lighter < darker) std::swap(lighter, darker);
  return (lighter + 0.05) / (darker + 0.05);
}

wxColour ReadableTextOn(const wxColour& background, const wxColour& preferred) {
  if (ContrastRatio(preferred, background) >= READABLE_CONTRAST) return preferred;
  return ContrastRatio(*wxBLACK, background) >= ContrastRatio(*wxWHITE, background) ? *wxBLACK : *wxWHITE;
}

const std::vector<ST_RIBBON_LABEL>& RibbonLabels() {
  static const std::vector<ST_RIBBON_LABEL> labels = {
      {wxRIBBON_ART_TAB_LABEL_COLOUR, wxRIBBON_ART_TAB_CTRL_BACKGROUND_COLOUR},
      {wxRIBBON_ART_TAB_ACTIVE_LABEL_COLOUR, wxRIBBON_ART_TAB_ACTIVE_BACKGROUND_COLOUR},
      {wxRIBBON_ART_TAB_HOVER_LABEL_COLOUR, wxRIBBON_ART_TAB_HOVER_BACKGROUND_COLOUR},
      {wxRIBBON_ART_BUTTON_BAR_LABEL_COLOUR, wxRIBBON_ART_PAGE_BACKGROUND_COLOUR},
      {wxRIBBON_ART_PANEL_LABEL_COLOUR, wxRIBBON_ART_PANEL_LABEL_BACKGROUND_COLOUR},
      {wxRIBBON_ART_PANEL_HOVER_LABEL_COLOUR, wxRIBBON_ART_PANEL_HOVER_LABEL_BACKGROUND_COLOUR},
  };
  return labels;
}

void ColourRibbonLabels(wxRibbonArtProvider* art, const wxColour& preferred) {
  for (const ST_RIBBON_LABEL& entry : RibbonLabels())
    art->SetColour(entry.label, ReadableTextOn(art->GetColour(entry.background), preferred));
}

void ApplyPaneColours(wxWindow* window, const ST_PANE_COLOURS& colours) {
  if (dynamic_cast<wxWebView*>(window)) return;
  window->SetBackgroundColour(colours.background);
  window->SetForegroundColour(colours.text);
  if (auto* grid = dynamic_cast<wxGrid*>(window)) {
    ColourGrid(grid, colours);
    return;
  }
  for (wxWindow* child : window->GetChildren()) ApplyPaneColours(child, colours);
  window->Refresh();
}
