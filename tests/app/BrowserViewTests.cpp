// The preview's browser control: decoding the program's UTF-16 pages and deciding navigations.
#include <gtest/gtest.h>

#include "BrowserView.h"

TEST(BrowserView, DecodesUtf16WithoutMarkAndUtf8) {
  const std::string utf16("<\0p\0>\0\xE9\0\x16\x30", 10);  // "<p>é" and U+3016
  EXPECT_EQ(DecodeHtmlFile(utf16), wxString::FromUTF8("<p>\xC3\xA9\xE3\x80\x96"));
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
  for (const Case& c : cases) EXPECT_EQ(CBrowserView::Decide(c.ownLoad, c.clicked, c.url), c.expected) << c.url;
}
