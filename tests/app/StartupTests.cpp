// Start-up of the program: the main window comes up and finishes its start-up work, a second
// instance is refused, and the chosen theme survives into the next run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppMessages.h"
#include "CaptionBar.h"
#include "ComRuntime.h"
#include "CommandIds.h"
#include "FenwoldApp.h"
#include "FoldersTree.h"
#include "KitSettings.h"
#include "MainFrame.h"
#include "PreviewView.h"
#include "AppTestEnvironment.h"

namespace {

void WaitForStartup() { ASSERT_TRUE(PumpUntil([] { return TheMainFrame() && TheMainFrame()->IsStartupDone(); })); }

}  // namespace

TEST(Startup, MainWindowShownAndStartupWorkDone) {
  WaitForStartup();
  CMainFrame* frame = TheMainFrame();
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(frame->GetTitle().utf8_string(), "Drevik Parvello");
  // The scratch PST was opened, or its failure was shown once in the program's message box.
  const bool opened = frame->GetSession().HasStore();
  const auto& shown = StartupBoxes();
  const bool reported = shown.size() == 1 && shown.front().caption == "Drevik Parvello";
  EXPECT_TRUE(opened || reported);
  CFwFoldersTree* tree = frame->GetFoldersTree();
  EXPECT_EQ(tree->GetItemText(tree->GetRootItem()).utf8_string(), "MSG Folders");
  EXPECT_EQ(Boxes().addDialogsCancelled, 1);  // the Add dialog opened at the end of start-up
  EXPECT_TRUE(frame->GetPreviewView()->IsDefaultShown());
  EXPECT_EQ(frame->GetCaptionBar()->GetText().utf8_string(), "Item List");
}

TEST(Startup, SettingsLiveUnderTheRegistryKey) {
  WaitForStartup();
  EXPECT_EQ(GetSettingsFilePath().ToUtf8(), ConfigFolder() + "/Drevik Vantrel 17/Drevik Parvello.ini");
  EXPECT_EQ(CoInitialize(), S_FALSE);  // OLE was initialised on this thread by the start-up
}

TEST(Startup, SecondInstanceIsRefused) {
  WaitForStartup();
  // Another process probing the same mutex while this instance runs sees error 183.
  const pid_t child = fork();
  if (child == 0) {
    CNamedMutexProbe probe(kInstanceMutexName);
    _exit(probe.GetLastErrorAtCreation() == ERROR_ALREADY_EXISTS ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // An instance whose probe saw 183 ends its start-up with the message.
  ST_SINGLE_INSTANCE& record = SingleInstanceRecord();
  const DWORD kept = record.dwLastError;
  record.dwLastError = ERROR_ALREADY_EXISTS;
  Boxes().boxes.clear();
  EXPECT_EQ(AfxGetApp()->InitInstance(), FALSE);
  record.dwLastError = kept;
  ASSERT_EQ(Boxes().boxes.size(), 1u);
  EXPECT_EQ(Boxes().boxes[0].message, "Another instance running.");
  EXPECT_EQ(Boxes().boxes[0].caption, "Drevik Parvello");
}

TEST(Startup, ProbeAfterTheFirstInstanceEndedSucceeds) {
  const std::string name = "DREVIK_PARVELLO-test-" + std::to_string(getpid());
  const CString mutexName(name);
  {
    CNamedMutexProbe first(mutexName);
    EXPECT_EQ(first.GetLastErrorAtCreation(), 0u);
  }
  CNamedMutexProbe again(mutexName);
  EXPECT_EQ(again.GetLastErrorAtCreation(), 0u);
}

TEST(Startup, ThemeChosenInTheStyleMenuIsKeptForTheNextRun) {
  WaitForStartup();
  CFenwoldApp* app = AfxGetApp();
  EXPECT_EQ(app->GetVisualThemes().GetTheme(), kDefaultTheme);  // first start on this machine
  app->OnThemeCommand(32949);                                    // "Office 2016 &Dark Gray Theme"
  EXPECT_EQ(app->GetVisualThemes().GetTheme(), 26);
  app->GetVisualThemes().SaveState();  // as the end of the run does

  // The next run: a fresh theme table over the settings file read anew.
  const CString file = GetSettingsFilePath();
  CloseSettings();
  SetRegistryKey(kRegistryKey, kAppTitle);
  std::ifstream in(file.ToUtf8());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("ApplicationLook=26"), std::string::npos);
  CVisualThemes next;
  for (const ST_THEME_CHOICE& choice : kThemeChoices) next.Register(choice.nTheme, UINT(choice.nCommand));
  next.SetTheme(kDefaultTheme);
  next.LoadState();
  EXPECT_EQ(next.GetTheme(), 26);
}

TEST(Startup, StyleMenuNeverOffersTheHiddenTheme) {
  for (const ST_THEME_CHOICE& choice : kThemeChoices) {
    if (choice.nTheme == 9999) {
      EXPECT_EQ(choice.pszMenuText, nullptr);
    }
  }
  CVisualThemes themes;
  for (const ST_THEME_CHOICE& choice : kThemeChoices) themes.Register(choice.nTheme, UINT(choice.nCommand));
  EXPECT_EQ(themes.ThemeOfCommand(32952), 9999);
  EXPECT_EQ(themes.ThemeOfCommand(32831), 5);
  EXPECT_EQ(themes.ThemeOfCommand(12345), -1);
}

// Run with TMPDIR naming a folder that does not exist: start-up says why nothing can be read.
TEST(StartupWithoutTemporaryFolder, ShowsWhy) {
  if (!std::getenv("APP_TESTS_KEEP_TMPDIR")) GTEST_SKIP() << "runs with a TMPDIR that does not exist";
  WaitForStartup();
  ASSERT_EQ(StartupBoxes().size(), 1u);
  EXPECT_EQ(StartupBoxes()[0].message, TempFolderFailureText(ENOENT).ToUtf8());
  EXPECT_NE(StartupBoxes()[0].message.find("No such file or directory"), std::string::npos);
  EXPECT_EQ(StartupBoxes()[0].caption, "Drevik Parvello");
}
