// The preview's browser control: decoding the program's UTF-16 pages, deciding navigations, and
// a page that tries to move on by itself.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <filesystem>
#include <fstream>

#include "AppTestEnvironment.h"
#include "BrowserView.h"
#include "CString.h"

TEST(BrowserView, DecodesUtf16WithoutMarkAndUtf8) {
  // The length is passed because the text contains zero bytes; without it the string would end
  // after "<". Each character has its low byte first, so 16 30 is U+3016.
  const std::string utf16("<\0p\0>\0\xE9\0\x16\x30", 10);  // "<p>é" and U+3016
  EXPECT_EQ(DecodeHtmlFile(utf16), wxString::FromUTF8("<p>\xC3\xA9\xE3\x80\x96"));
  // The mark FF FE selects UTF-16 and must not appear in the result, and the same holds for the
  // UTF-8 mark below.
  EXPECT_EQ(DecodeHtmlFile(std::string("\xFF\xFE", 2) + std::string("a\0", 2)), "a");
  EXPECT_EQ(DecodeHtmlFile("\xEF\xBB\xBF<b>x</b>"), "<b>x</b>");
  EXPECT_EQ(DecodeHtmlFile("<b>\xC3\xA9</b>"), wxString::FromUTF8("<b>\xC3\xA9</b>"));
  EXPECT_EQ(DecodeHtmlFile(""), "");
}

TEST(BrowserView, OnlyOwnLoadsPassAndOnlyClickedLinksLeave) {
  using N = CBrowserView::Navigation;
  struct Case {
    bool ownLoad, clicked;
    const char* url;
    N expected;
  } const cases[] = {
      {true, false, "file:///tmp/preview/", N::Load},
      {false, false, "https://tracker.example/pixel", N::Refuse},  // a refresh or redirect by the page
      {false, true, "https://example.com/", N::OpenOutside},
      {false, true, "mailto:someone@example.com", N::OpenOutside},
      {false, true, "file:///etc/passwd", N::Refuse},
      {false, true, "javascript:alert(1)", N::Refuse},
      {true, true, "http://example.com/", N::OpenOutside},
  };
  // Without a click only the control's own load passes. A click overrides even that: the last case
  // has both flags set and still goes outside. Of the clicked addresses, web and mail ones are
  // handed out, while file and javascript ones are refused.
  for (const Case& c : cases) EXPECT_EQ(CBrowserView::Decide(c.ownLoad, c.clicked, c.url), c.expected) << c.url;
}

TEST(BrowserView, PageCannotNavigateByItself) {
  // The process number keeps test processes running side by side out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("browser_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  {
    // The target of the refresh really exists, so staying on the first page cannot be due to a
    // missing file.
    std::ofstream(folder / "other.html") << "<p>other</p>";
    // UTF-16LE without mark, as the program writes its pages.
    const std::u16string page = u"<meta http-equiv=\"refresh\" content=\"0;url=other.html\"><p>first</p>";
    std::ofstream out(folder / "page.html", std::ios::binary);
    // Low byte first: "<", 003C, is written as 3C 00. The block closes the file before it is
    // shown.
    for (char16_t unit : page) out.put(char(unit & 0xFF)).put(char(unit >> 8));
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "browser", wxDefaultPosition, wxSize(400, 300));
  auto* browser = new CBrowserView(frame, wxID_ANY);
  frame->Show();
  int loads = 0;
  browser->GetWebView()->Bind(wxEVT_WEBVIEW_LOADED, [&](wxWebViewEvent&) { ++loads; });
  ASSERT_TRUE(browser->ShowFile(CString((folder / "page.html").string())));
  EXPECT_TRUE(PumpUntil([&] { return loads >= 1; }, 15000));
  // A condition that never holds turns PumpUntil into a timed wait that keeps serving events; its
  // false result is expected.
  PumpUntil([] { return false; }, 1500);  // time for the refresh to fire
  EXPECT_EQ(browser->GetWebView()->GetCurrentURL().utf8_string().find("other.html"), std::string::npos);
  EXPECT_FALSE(browser->ShowFile(CString((folder / "missing.html").string())));
  frame->Destroy();
  std::filesystem::remove_all(folder);
}

// A user's click on a link opens it outside, also when the link asks for a new window.
TEST(BrowserView, ClickedLinksOpenOutsideAlsoWithTargetBlankOnScreen) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("links_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::vector<std::string> opened;
  // Clicked addresses are collected here instead of starting the desktop's browser. The former
  // opener is put back at the end, because this one refers to a local vector.
  CBrowserView::OutsideOpener previous =
      CBrowserView::SetOutsideOpener([&](const wxString& url) { opened.push_back(url.utf8_string()); });
  auto* frame = new wxFrame(nullptr, wxID_ANY, "links", wxPoint(0, 0), wxSize(400, 300));
  auto* browser = new CBrowserView(frame, wxID_ANY);
  frame->Show();
  // The simulated mouse works on the screen, so the window has to lie on top to receive the click.
  frame->Raise();
  wxUIActionSimulator input;
  int loads = 0;
  // Waited for before the handler is bound, so that the load of the blank page is not counted as
  // one of the test's pages.
  PumpUntil([] { return false; }, 500);  // the view's first, blank page
  browser->GetWebView()->Bind(wxEVT_WEBVIEW_LOADED, [&](wxWebViewEvent&) { ++loads; });
  for (const char* target : {" target=\"_blank\"", ""}) {
    // Each pass has its own address, so the click of the first pass cannot satisfy the second.
    const std::string url = std::string("https://example.com/") + (*target ? "blank" : "same");
    // The link fills the width and 260 pixels of height, so the click at (60, 40) is sure to hit
    // it.
    std::ofstream(folder / "page.html")
        << "<a href=\"" << url << "\"" << target << " style=\"display:block;width:100%;height:260px\">link</a>";
    const int before = loads;
    ASSERT_TRUE(browser->ShowFile(CString((folder / "page.html").string())));
    ASSERT_TRUE(PumpUntil([&] { return loads > before; }, 15000));
    // Loaded does not mean painted; the pause lets the link appear before the pointer moves.
    PumpUntil([] { return false; }, 800);
    input.MouseMove(browser->ClientToScreen(wxPoint(60, 40)));
    // The view must have seen the pointer arrive before the button is pressed.
    PumpUntil([] { return false; }, 200);
    input.MouseClick();
    EXPECT_TRUE(PumpUntil([&] { return !opened.empty() && opened.back() == url; }, 5000)) << url;
  }
  CBrowserView::SetOutsideOpener(previous);
  frame->Destroy();
  std::filesystem::remove_all(folder);
}
