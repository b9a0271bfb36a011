// Real message files through the main window: a folder of corpus messages listed in the item
// list, rows previewed once per new selection, and a screenshot of the window for the record.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <filesystem>

#include <unistd.h>

#include "AppTestEnvironment.h"
#include "CaptionBar.h"
#include "FoldersTree.h"
#include "ItemView.h"
#include "MainFrame.h"
#include "PreviewView.h"

namespace {

const std::filesystem::path kFolder = std::filesystem::path(DP_CORPUS_DIR) / "mvz-email-outlook-message-perl";

// Selects the row as a click does: the selection, then the button's release.
void ClickRow(CFwItemList* list, int row) {
  list->SelectRow(row);
  wxMouseEvent release(wxEVT_LEFT_UP);
  release.SetEventObject(list->GetGridWindow());
  list->GetGridWindow()->GetEventHandler()->ProcessEvent(release);
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kFolder)) GTEST_SKIP() << "no corpus at " << kFolder;
    frame_ = TheMainFrame();
    FolderInfoList list{new ST_MSG_ITEM_FOLDER_INFO{CString(kFolder.string()), u"Corpus\\perl", nullptr}};
    CFwFoldersTree* tree = frame_->GetFoldersTree();
    tree->AddFolders(list);
    DeleteFolderInfoList(list);
    tree->SelectItem(wxTreeItemId(tree->GetFolderList().back()->hTreeItem));
    list_ = frame_->GetItemView()->GetList();
  }
  CMainFrame* frame_ = nullptr;
  CFwItemList* list_ = nullptr;
};

size_t MsgFilesIn(const std::filesystem::path& folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.path().extension() == ".msg";
  return count;
}

}  // namespace

TEST_F(PreviewTest, FolderRowsAndCaption) {
  ASSERT_TRUE(frame_->GetSession().HasStore());
  const int rows = list_->GetNumberRows();
  EXPECT_EQ(size_t(rows), MsgFilesIn(kFolder));
  EXPECT_EQ(frame_->GetCaptionBar()->GetText().utf8_string(), "perl (Item Count = " + std::to_string(rows) + ")");
  for (int row = 0; row < rows; ++row) EXPECT_FALSE(list_->GetCellText(row, ITEM_LIST_FILE_NAME).IsEmpty());
}

TEST_F(PreviewTest, EachNewRowIsConvertedOnce) {
  ASSERT_GE(list_->GetNumberRows(), 3);
  CBrowserView* browser = frame_->GetPreviewView()->GetItemPage()->GetBrowser();
  ClickRow(list_, 0);
  const CString first = browser->GetShownFile();
  ASSERT_FALSE(first.IsEmpty());
  EXPECT_FALSE(frame_->GetPreviewView()->IsDefaultShown());
  EXPECT_EQ(frame_->GetPreviewView()->GetItemPage()->GetHeaderLabel(1002)->GetLabel(),
            list_->GetCellValue(0, ITEM_LIST_SUBJECT));
  ClickRow(list_, 0);
  EXPECT_EQ(browser->GetShownFile(), first);  // the same row is not converted again
  ClickRow(list_, 1);
  EXPECT_NE(browser->GetShownFile(), first);
  EXPECT_FALSE(std::filesystem::exists(first.ToUtf8()));  // one page in the preview folder at a time

  // A row chosen with the keyboard is shown when the key is released.
  const CString second = browser->GetShownFile();
  list_->SelectRow(2);
  wxKeyEvent keyUp(wxEVT_KEY_UP);
  keyUp.m_keyCode = WXK_DOWN;
  list_->GetGridWindow()->GetEventHandler()->ProcessEvent(keyUp);
  EXPECT_NE(browser->GetShownFile(), second);

  list_->ClearSelection();
  wxMouseEvent release(wxEVT_LEFT_UP);
  list_->GetGridWindow()->GetEventHandler()->ProcessEvent(release);
  EXPECT_TRUE(frame_->GetPreviewView()->IsDefaultShown());  // no row: back to the default page
}

TEST_F(PreviewTest, ScreenshotOfTheMainWindow) {
  ASSERT_GE(list_->GetNumberRows(), 1);
  ClickRow(list_, 0);
  PumpUntil([] { return false; }, 2500);  // WebKit renders in its own process
  SaveScreenshot(frame_, "main-window.png");
}

namespace {
// A folder of chosen corpus messages, in a private folder that is removed afterwards.
class PreviewEdgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("preview-edges-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    for (const char* file : {"hiraoka-msgreader/msgInMsg.msg", "apache-poi/blank.msg"}) {
      const auto source = std::filesystem::path(DP_CORPUS_DIR) / file;
      if (!std::filesystem::exists(source)) GTEST_SKIP() << "no corpus file " << source;
      std::filesystem::copy_file(source, folder_ / source.filename());
    }
    frame_ = TheMainFrame();
    FolderInfoList list{new ST_MSG_ITEM_FOLDER_INFO{CString(folder_.string()), u"Edges", nullptr}};
    CFwFoldersTree* tree = frame_->GetFoldersTree();
    tree->AddFolders(list);
    DeleteFolderInfoList(list);
    tree->SelectItem(wxTreeItemId(tree->GetFolderList().back()->hTreeItem));
    list_ = frame_->GetItemView()->GetList();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  int RowOf(const char* fileName) {
    for (int row = 0; row < list_->GetNumberRows(); ++row)
      if (list_->GetCellText(row, ITEM_LIST_FILE_NAME).ToUtf8().ends_with(fileName)) return row;
    return -1;
  }

  std::filesystem::path folder_;
  CMainFrame* frame_ = nullptr;
  CFwItemList* list_ = nullptr;
};
}  // namespace

// An attachment name without an extension gets the plain file icon (a failed wx assertion would
// fail the test), and a message without a body never shows the page of the message before it.
TEST_F(PreviewEdgeTest, AttachmentsWithoutExtensionAndMessagesWithoutBody) {
  const int embedded = RowOf("msgInMsg.msg"), blank = RowOf("blank.msg");
  ASSERT_GE(embedded, 0);
  ASSERT_GE(blank, 0);
  CBrowserView* browser = frame_->GetPreviewView()->GetItemPage()->GetBrowser();
  ClickRow(list_, embedded);
  EXPECT_FALSE(browser->GetShownFile().IsEmpty());
  ClickRow(list_, blank);
  EXPECT_TRUE(browser->GetShownFile().IsEmpty());
  EXPECT_EQ(frame_->GetPreviewView()->GetItemPage()->GetHeaderLabel(1002)->GetLabel(),
            list_->GetCellValue(blank, ITEM_LIST_SUBJECT));
}

// The welcome page in a pane that starts tiny and then gets its size: no toolkit complaint, and
// the description fills the width beside the icon instead of a narrow column.
TEST(WelcomePage, LaysOutWhenThePaneHasItsSize) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "welcome", wxDefaultPosition, wxSize(40, 40));
  auto* page = new CDlgDefultPriview(frame);
  frame->Show();
  PumpUntil([] { return false; }, 200);
  frame->SetClientSize(700, 300);
  PumpUntil([] { return false; }, 300);
  wxWindow* description = page->FindWindow(1097);
  ASSERT_NE(description, nullptr);
  const wxRect text = description->GetRect();
  EXPECT_GT(text.width, 400);
  EXPECT_LE(text.GetRight(), page->GetClientSize().x);
  EXPECT_LT(text.height, 4 * description->GetCharHeight());  // a few long lines
  frame->SetClientSize(300, 300);
  PumpUntil([] { return false; }, 300);
  EXPECT_LE(description->GetRect().GetRight(), page->GetClientSize().x);
  frame->Destroy();
}
