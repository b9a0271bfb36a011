// "Item Progress": the moving bar and count, closing without a grid, and the stop question.
#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include <filesystem>

#include "AppMessages.h"
#include "AppTestEnvironment.h"
#include "DlgItemProgress.h"
#include "ItemView.h"
#include "MainFrame.h"
#include "ReportGridControl.h"
#include "WindowMessages.h"

namespace {

const std::filesystem::path kFolder = std::filesystem::path(DP_CORPUS_DIR) / "apache-poi";

size_t MsgFilesIn(const std::filesystem::path& folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.path().extension() == ".msg";
  return count;
}

}  // namespace

TEST(ItemProgress, BarStandsAt52After150Items) {
  CDlgItemProgress dialog(nullptr, nullptr);
  for (int i = 0; i < 150; ++i) SendMessage(dialog.GetSafeHwnd(), WM_FW_MSG_ITEM, 0, 0);
  EXPECT_EQ(dialog.GetProgressBar()->GetValue(), 52);
  EXPECT_EQ(dialog.GetCountLabel()->GetLabel(), "150");
  EXPECT_EQ(dialog.GetItemCount(), 150);
}

TEST(ItemProgress, WithoutAGridItClosesByItself) {
  CDlgItemProgress dialog(nullptr, nullptr);
  EXPECT_EQ(RunModal(dialog, [] {}), wxID_OK);
  EXPECT_EQ(dialog.GetCountLabel()->GetLabel(), "");
}

class ItemProgressReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kFolder)) GTEST_SKIP() << "no corpus";
    list_ = TheMainFrame()->GetItemView()->GetList();
    list_->RemoveAllRows();
  }
  // Runs the dialog over the corpus folder; with an answer, the stop question is asked as soon as
  // the dialog runs and answered so.
  int Read(int answer = wxID_NONE) {
    CReportGridControl grid(list_);
    CDlgItemProgress dialog(TheMainFrame(), &TheMainFrame()->GetSession());
    dialog.m_strFolderPath = CString(kFolder.string());
    dialog.m_pItemGrid = &grid;
    Boxes().answer = answer;
    RunModal(dialog, [&] {
      if (answer == wxID_NONE) return;
      wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
      dialog.FindWindow(wxID_CANCEL)->GetEventHandler()->ProcessEvent(cancel);
    });
    Boxes().answer = wxID_OK;
    EXPECT_EQ(dialog.GetItemCount(), list_->GetNumberRows());
    const int rows = list_->GetNumberRows();
    list_->RemoveAllRows();
    return rows;
  }
  CFwItemList* list_ = nullptr;
};

TEST_F(ItemProgressReadTest, AnsweringNoReadsOnToTheEnd) {
  const int all = Read();
  EXPECT_GT(all, 30);  // the folder's readable messages
  EXPECT_LE(size_t(all), MsgFilesIn(kFolder));
  EXPECT_EQ(Read(wxID_NO), all);
  ASSERT_FALSE(Boxes().boxes.empty());
  EXPECT_EQ(Boxes().boxes.back().message, "Do you want to stop the process?");
  EXPECT_EQ(Boxes().boxes.back().caption, "Confirmation");
}

TEST_F(ItemProgressReadTest, AnsweringYesStopsTheWalk) {
  const int all = Read();
  EXPECT_LT(Read(wxID_YES), all);
}
