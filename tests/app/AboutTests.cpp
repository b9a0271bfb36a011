// The About box: its texts, links and the two separator lines.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>

#include "AppTestEnvironment.h"
#include "ComErrorTexts.h"
#include "DlgAbout.h"
#include "KitSettings.h"
#include "MakerAddresses.h"

TEST(About, SeparatorsOfA300PixelClientLieAt160And250) {
  // The lower row follows the client height while the upper one stays: one more pixel of height
  // moves 250 to 251 and leaves 160.
  EXPECT_EQ(CDlgAbout::SeparatorRows(300), std::make_pair(160, 250));
  EXPECT_EQ(CDlgAbout::SeparatorRows(301), std::make_pair(160, 251));  // half rounded toward zero

  // The bitmap is 300 pixels high, so the rows computed above, 160 and 250, are where the drawn
  // lines are looked for.
  wxBitmap bitmap(400, 300);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(*wxBLACK_PEN);
  CDlgAbout::DrawSeparators(dc, wxSize(400, 300));
  // The bitmap has to be released by the DC before it is converted, or the image may lack what was
  // drawn.
  dc.SelectObject(wxNullBitmap);
  const wxImage image = bitmap.ConvertToImage();
  // Only black on white is drawn, so the red channel alone tells a line (0) from the background
  // (255).
  auto dark = [&](int x, int y) { return image.GetRed(x, y) < 128; };
  for (int y : {160, 250}) {
    EXPECT_TRUE(dark(170, y)) << y;
    EXPECT_TRUE(dark(399, y)) << y;
    EXPECT_FALSE(dark(169, y)) << y;  // the lines start at x = 170
  }
  // The rows directly above and below stay white, so each line is exactly one pixel thick.
  for (int y : {159, 161, 249, 251}) EXPECT_FALSE(dark(300, y)) << y;
}

TEST(About, ShowsNameVersionAndMailLinks) {
  CDlgAbout about(nullptr);
  RunModal(about, [&] {
    EXPECT_EQ(about.GetTitle().utf8_string(), "About ");
    EXPECT_EQ(static_cast<wxStaticText*>(about.FindWindow(2095))->GetLabel().utf8_string(), "Drevik Parvello");
    EXPECT_EQ(static_cast<wxStaticText*>(about.FindWindow(2096))->GetLabel().utf8_string(), "Version: 21.6");
    for (int id : {2093, 2094}) {
      auto* link = static_cast<wxHyperlinkCtrl*>(about.FindWindow(id));
      // A failed ASSERT leaves only this lambda, before EndModal; the time limit in RunModal then
      // closes the box.
      ASSERT_NE(link, nullptr);
      EXPECT_EQ(link->GetURL(), "mailto:" + link->GetLabel());
    }
    auto* web = static_cast<wxHyperlinkCtrl*>(about.FindWindow(2092));
    EXPECT_EQ(web->GetURL(), web->GetLabel());
    about.EndModal(wxID_OK);
  });
}

TEST(About, OneSupportAddressSettingFeedsTheBoxAndTheAdviceText) {
  // Kept for the end of the test, because all tests share one program instance and its settings.
  const CString before = GetSupportEmailAddress();
  WriteProfileString(u"Settings", u"SupportMail", u"help@reseller.example");
  // The order matters: the setting is written, then loaded, and only then is the box built from
  // it.
  LoadSupportEmailAddress();
  CDlgAbout about(nullptr);
  RunModal(about, [&] {
    EXPECT_EQ(static_cast<wxHyperlinkCtrl*>(about.FindWindow(2093))->GetLabel().utf8_string(), "help@reseller.example");
    about.EndModal(wxID_OK);
  });
  EXPECT_NE(GetCreateDispatchErrorText(nullptr).Find(u"help@reseller.example"), -1);
  WriteProfileString(u"Settings", u"SupportMail", before);
  LoadSupportEmailAddress();
}
