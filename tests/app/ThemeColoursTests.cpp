// Every theme leaves every pane readable: ribbon labels, the preview header, the tree, the item
// list and the status bar have text that stands out from its background, and dark themes colour
// the panes themselves dark, as the screen shows.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/statusbr.h>

#include "AppTestEnvironment.h"
#include "FenwoldApp.h"
#include "FoldersTree.h"
#include "ItemView.h"
#include "MainFrame.h"
#include "PaneColours.h"
#include "PreviewView.h"

namespace {

constexpr double kReadable = READABLE_CONTRAST;

wxColour Shown(wxWindow* window, bool background) {
  return background ? window->GetBackgroundColour() : window->GetForegroundColour();
}

// The average brightness (0-255) of a window's pixels on the screen.
double ScreenBrightness(wxWindow* window) {
  const wxRect area = window->GetScreenRect();
  wxBitmap shot(area.width, area.height);
  {
    wxMemoryDC memory(shot);
    wxScreenDC screen;
    memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
  }
  const wxImage image = shot.ConvertToImage();
  double sum = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      sum += (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3.0;
  return sum / (double(image.GetWidth()) * image.GetHeight());
}

}  // namespace

TEST(ThemeColours, EveryPaneStaysReadableAndDarkThemesAreDarkOnScreen) {
  CMainFrame* frame = TheMainFrame();
  frame->Raise();
  const int kept = AfxGetApp()->GetVisualThemes().GetTheme();
  wxRibbonBar* ribbon = nullptr;
  for (wxWindow* child : frame->GetChildren())
    if (auto* bar = dynamic_cast<wxRibbonBar*>(child)) ribbon = bar;
  ASSERT_NE(ribbon, nullptr);
  CFwFoldersTree* tree = frame->GetFoldersTree();
  CFwItemList* list = frame->GetItemView()->GetList();
  CDlgItemPriview* header = frame->GetPreviewView()->GetItemPage();
  wxStatusBar* status = frame->GetStatusBar();
  for (int theme : {5, 6, 7, 8, 12, 13, 14, 15, 19, 20, 21, 25, 26, 27, 28}) {
    frame->ApplyThemeToFrame(theme);
    PumpUntil([] { return false; }, 150);
    const ST_THEME_LOOK look = GetThemeLook(theme);
    wxRibbonArtProvider* art = ribbon->GetArtProvider();
    for (const ST_RIBBON_LABEL& entry : RibbonLabels())
      EXPECT_GE(ContrastRatio(art->GetColour(entry.label), art->GetColour(entry.background)), kReadable)
          << theme << " ribbon " << entry.label;
    EXPECT_GE(ContrastRatio(tree->GetForegroundColour(), tree->GetBackgroundColour()), kReadable) << theme << " tree";
    EXPECT_GE(ContrastRatio(list->GetDefaultCellTextColour(), list->GetDefaultCellBackgroundColour()), kReadable)
        << theme << " list";
    EXPECT_GE(ContrastRatio(list->GetLabelTextColour(), list->GetLabelBackgroundColour()), kReadable)
        << theme << " list header";
    EXPECT_GE(ContrastRatio(Shown(status, false), Shown(status, true)), kReadable) << theme << " status bar";
    for (int id = 1002; id <= 1009; ++id)
      EXPECT_GE(ContrastRatio(header->GetHeaderLabel(id)->GetForegroundColour(), header->GetBackgroundColour()),
                kReadable)
          << theme << " preview header " << id;
    if (IsDarkLook(look)) {
      for (wxWindow* pane : {static_cast<wxWindow*>(tree), static_cast<wxWindow*>(list->GetGridWindow()),
                             static_cast<wxWindow*>(status)})
        EXPECT_LT(ScreenBrightness(pane), 110) << theme << " " << pane->GetName().utf8_string();
    }
  }
  frame->ApplyThemeToFrame(kept);
}
