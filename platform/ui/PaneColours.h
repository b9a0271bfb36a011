// Colours of the panes (tree, lists, labels, status bar) for a theme. Dark themes colour every
// pane dark with light text, so that nothing is dark on dark; light themes leave the panes in the
// desktop's own colours.
#pragma once
#include <wx/colour.h>
#include <wx/window.h>

#include <vector>

#include "VisualThemes.h"

class wxRibbonArtProvider;

struct ST_PANE_COLOURS {
  wxColour background;  // invalid: the desktop's own colours
  wxColour text;
};

// Whether a look is a dark one (its ribbon is dark).
bool IsDarkLook(const ST_THEME_LOOK& look);
ST_PANE_COLOURS GetPaneColours(const ST_THEME_LOOK& look);
// WCAG contrast ratio of two colours, 1 to 21; text is readable from 4.5 on.
double ContrastRatio(const wxColour& a, const wxColour& b);
constexpr double READABLE_CONTRAST = 4.5;
// The preferred text colour when it is readable on the background, else black or white.
wxColour ReadableTextOn(const wxColour& background, const wxColour& preferred);

// The ribbon's label colours, each with the colour of the background it is drawn on.
struct ST_RIBBON_LABEL {
  int label;
  int background;
};
const std::vector<ST_RIBBON_LABEL>& RibbonLabels();
// Gives each ribbon label the preferred colour where that is readable on its background, else
// black or white: the ribbon's own scheme derives them from the background, which leaves them
// dark on dark themes.
void ColourRibbonLabels(wxRibbonArtProvider* art, const wxColour& preferred);

// Colours the window and everything inside it; grids get their cells and labels coloured, web
// views keep the colours of the page they show.
void ApplyPaneColours(wxWindow* window, const ST_PANE_COLOURS& colours);
