// The theme chosen in one run of the program is the theme of the next run. The two tests run as
// two processes over one kept configuration folder (APP_TESTS_CONFIG_HOME), the first before
// the second; the end of the first run stores the theme as the program's end does.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AppTestEnvironment.h"
#include "CaptionBar.h"
#include "FenwoldApp.h"
#include "MainFrame.h"

namespace {
bool TwoRuns() { return std::getenv("APP_TESTS_CONFIG_HOME") != nullptr; }
}  // namespace

TEST(ThemeAcrossRuns, FirstRunChoosesOffice2016DarkGray) {
  if (!TwoRuns()) GTEST_SKIP() << "runs as the first of two program runs";
  EXPECT_EQ(AfxGetApp()->GetVisualThemes().GetTheme(), 5);  // a first start shows theme 5
  AfxGetApp()->OnThemeCommand(32949);
  EXPECT_TRUE(TheMainFrame()->GetCaptionBar()->IsFlatStyle());
}

TEST(ThemeAcrossRuns, SecondRunStartsWithIt) {
  if (!TwoRuns()) GTEST_SKIP() << "runs as the second of two program runs";
  EXPECT_EQ(AfxGetApp()->GetVisualThemes().GetTheme(), 26);
  EXPECT_TRUE(TheMainFrame()->GetCaptionBar()->IsFlatStyle());
}
