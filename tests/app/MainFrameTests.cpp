// The main window's commands and connections: folder selection and the caption, the preview
// header, attachment names, the enable rules, the export check and the close question.
#include <gtest/gtest.h>

#include <filesystem>

#include "AppTestEnvironment.h"
#include "CaptionBar.h"
#include "CommandIds.h"
#include "FoldersTree.h"
#include "ItemView.h"
#include "MainFrame.h"
#include "PreviewView.h"

namespace {

// Drives the running main window from outside: the tests add folder records to the tree, select
// nodes or send command ids, then read back the caption, the list, the preview and the recorded
// message boxes. SetUp waits until startup is done and then empties the box record, so box counts
// in a test start from zero. The fixture neither creates nor destroys the window, so folders,
// check marks and the theme set by one test are still there for the next; a test has to establish
// the state it relies on.
class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PumpUntil([] { return TheMainFrame() && TheMainFrame()->IsStartupDone(); }));
    frame_ = TheMainFrame();
    Boxes().boxes.clear();
  }
  CMainFrame* frame_ = nullptr;
};

}  // namespace

TEST(SplitAttachmentNames, CutsTrimsAndDropsEmptyPieces) {
  // In the first case the quotes and outer blanks go, and the empty piece between the two commas
  // is dropped. " , x" differs from ",a,b" by its leading space: it is still cut, and its blank
  // first piece disappears.
  const std::pair<const char16_t*, std::vector<CString>> cases[] = {
      {u"a.txt, \"b c.pdf\" ,,d.doc", {u"a.txt", u"b c.pdf", u"d.doc"}},
      {u"", {}},
      {u"one.bin", {u"one.bin"}},
      {u" , x", {u"x"}},
      {u",a,b", {u"a,b"}},  // a leading "," ends the cutting: the rest is one piece
  };
  for (const auto& [text, expected] : cases) {
    std::vector<CString> names;
    SplitAttachmentNames(text, names);
    EXPECT_EQ(names, expected) << CString(text).ToUtf8();
  }
}

TEST_F(MainFrameTest, SelectingAnEmptyFolderShowsItsCountInTheCaption) {
  const std::filesystem::path folder = std::filesystem::path(ConfigFolder()) / "Inbox";
  std::filesystem::create_directories(folder);
  FolderInfoList list{new ST_MSG_ITEM_FOLDER_INFO{CString(folder.string()), u"Inbox", nullptr}};
  CFwFoldersTree* tree = frame_->GetFoldersTree();
  tree->AddFolders(list);
  DeleteFolderInfoList(list);
  // The local list has already been handed to DeleteFolderInfoList, so the record comes from the
  // tree; back() relies on the folder added last standing at the end.
  ST_MSG_ITEM_FOLDER_INFO* record = tree->GetFolderList().back();
  tree->SelectItem(wxTreeItemId(record->hTreeItem));
  EXPECT_EQ(frame_->GetCaptionBar()->GetText().utf8_string(), "Inbox (Item Count = 0)");
  EXPECT_EQ(frame_->GetItemView()->GetList()->GetNumberRows(), 0);
  EXPECT_TRUE(frame_->GetPreviewView()->IsDefaultShown());
  EXPECT_TRUE(Boxes().boxes.empty());

  // The root is no folder: the list empties, the preview shows its default page, no dialog.
  tree->SelectItem(tree->GetRootItem());
  EXPECT_TRUE(frame_->GetPreviewView()->IsDefaultShown());
  // The caption is not reset with the list: it keeps the text of the folder selected before.
  EXPECT_EQ(frame_->GetCaptionBar()->GetText().utf8_string(), "Inbox (Item Count = 0)");
  EXPECT_TRUE(Boxes().boxes.empty());
}

TEST_F(MainFrameTest, ExportCommandsNeedACheckedFolder) {
  CFwFoldersTree* tree = frame_->GetFoldersTree();
  // Folders from earlier tests may still be checked, and one checked folder would be enough to
  // enable the export commands.
  tree->WalkBelow(tree->GetRootItem(), [&](const wxTreeItemId& item) { tree->SetChecked(item, false); });
  EXPECT_FALSE(frame_->IsCommandEnabled(ID_EXPORT_PST));
  // Sent directly, the command reaches its handler whatever the enable state, so the handler's own
  // check has to show the box.
  frame_->OnCommand(ID_EXPORT_EML);
  ASSERT_EQ(Boxes().boxes.size(), 1u);
  EXPECT_EQ(Boxes().boxes[0].message, "Please select at least one MSG Files folder from the folder list.");
  EXPECT_EQ(Boxes().boxes[0].caption, "Drevik Parvello");

  // Nothing here calls SetChecked with true: adding the folder is enough to enable the export, so
  // a new folder starts out checked.
  FolderInfoList list{new ST_MSG_ITEM_FOLDER_INFO{u"/nowhere", u"A\\B", nullptr}};
  tree->AddFolders(list);
  DeleteFolderInfoList(list);
  EXPECT_TRUE(frame_->IsCommandEnabled(ID_EXPORT_PST));
  EXPECT_TRUE(frame_->IsCommandEnabled(ID_CLOSE_FOLDERS));
  EXPECT_TRUE(frame_->IsCommandEnabled(ID_FOLDER_PROPERTY));
  EXPECT_TRUE(frame_->IsCommandEnabled(ID_APP_ABOUT));
}

TEST_F(MainFrameTest, DecliningTheCloseQuestionKeepsTheProgramRunning) {
  Boxes().answer = wxID_NO;
  frame_->OnCommand(ID_APP_EXIT);
  EXPECT_FALSE(frame_->Close());  // the window's close button asks the same
  // Restored before the first ASSERT, because a failing ASSERT leaves the test at once and later
  // tests would inherit the "No".
  Boxes().answer = wxID_OK;
  ASSERT_EQ(Boxes().boxes.size(), 2u);
  for (const RecordedBox& box : Boxes().boxes) {
    EXPECT_EQ(box.message, "Are you sure you want to close the application?");
    EXPECT_EQ(box.caption, "Confirmation");
    EXPECT_TRUE(box.style & wxYES_NO);
  }
  // The condition is never true, so this runs events for the full 100 ms; wxWidgets destroys
  // top-level windows with a delay, and a wrongly accepted close would take effect here.
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(TheMainFrame(), frame_);
  EXPECT_TRUE(frame_->IsShown());
}

TEST_F(MainFrameTest, PreviewHeaderHidesTheAttachmentListWithoutNames) {
  CDlgItemPriview* page = frame_->GetPreviewView()->GetItemPage();
  frame_->GetPreviewView()->ShowItemHeader(u"S", u"F", u"T", u"D", {u"a.pdf", u"b.txt"});
  EXPECT_TRUE(page->GetHeaderLabel(1009)->IsShown());
  EXPECT_EQ(page->GetAttachmentList()->GetItemCount(), 2);
  // The same page is reused, so the empty list must undo what the two names made visible, while
  // the header itself stays.
  frame_->GetPreviewView()->ShowItemHeader(u"S", u"F", u"T", u"D", {});
  EXPECT_FALSE(page->GetHeaderLabel(1009)->IsShown());
  EXPECT_FALSE(page->GetAttachmentList()->IsShown());
  EXPECT_FALSE(page->IsHeaderHidden());
}

TEST_F(MainFrameTest, ThemesSetTheCaptionBarStyleAndAccent) {
  struct Case {
    int theme;
    bool flat;
    wxColour accent;
  } const cases[] = {
      {26, true, wxColour(51, 153, 51)}, {19, true, wxColour(51, 153, 51)}, {5, false, wxColour(0, 122, 204)},
      {13, false, wxColour(0, 122, 204)}, {12, false, wxColour(0, 122, 204)},
  };
  for (const Case& c : cases) {
    // A different title first, so the check below proves that applying a theme writes the
    // program's title back.
    frame_->SetTitle("changed");
    frame_->ApplyThemeToFrame(c.theme);
    EXPECT_EQ(frame_->GetTitle().utf8_string(), "Drevik Parvello") << c.theme;
    EXPECT_EQ(frame_->GetCaptionBar()->IsFlatStyle(), c.flat) << c.theme;
    EXPECT_EQ(frame_->GetCaptionBar()->GetAccentColour(), c.accent) << c.theme;
  }
}
