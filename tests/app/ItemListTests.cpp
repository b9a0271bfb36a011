// The item list through real input on the screen: the arrow keys move the selection and report
// the new row, a click on a column header sorts by that column (the date by time), and a column
// dragged by its header moves.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "AppTestEnvironment.h"
#include "ItemView.h"
#include "MainFrame.h"
#include "PreviewView.h"

namespace {

class ItemListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = TheMainFrame();
    frame_->Raise();
    list_ = frame_->GetItemView()->GetList();
    list_->RemoveAllRows();
    list_->ForgetReportedRow();
    const char* rows[][2] = {{"charlie", "12/01/2025 10:00 00"}, {"alpha", "01/15/2026 09:00 00"},
                             {"bravo", "06/30/2025 08:00 00"}};
    for (const auto& [subject, date] : rows) {
      const int row = list_->AppendEmptyRow();
      list_->SetCellValue(row, ITEM_LIST_SUBJECT, subject);
      list_->SetCellValue(row, ITEM_LIST_DATE, date);
      list_->SetCellValue(row, ITEM_LIST_FILE_NAME, "/nowhere/none.msg");
    }
    list_->ForceRefresh();
    Settle();
  }
  void TearDown() override {
    list_->RemoveAllRows();
    list_->ForgetReportedRow();
    frame_->OnItemSelected(-1);
  }
  static void Settle() { PumpUntil([] { return false; }, 300); }
  // The screen point in the middle of a cell, and of a column's header.
  wxPoint CellPoint(int row, int column) const {
    const wxRect rect = list_->CellToRect(row, column);
    int x = 0, y = 0;
    list_->CalcScrolledPosition(rect.x + rect.width / 2, rect.y + rect.height / 2, &x, &y);
    return list_->GetGridWindow()->ClientToScreen(wxPoint(x, y));
  }
  wxPoint HeaderPoint(int column, double along = 0.5) const {
    int x = 0, y = 0;
    const wxRect cell = list_->CellToRect(0, column);
    list_->CalcScrolledPosition(cell.x + int(cell.width * along), 0, &x, &y);
    return list_->GetGridColLabelWindow()->ClientToScreen(wxPoint(x, list_->GetColLabelSize() / 2));
  }
  void Click(const wxPoint& where) {
    input_.MouseMove(where);
    Settle();
    input_.MouseClick();
    Settle();
  }
  std::string Subjects() const {
    std::string text;
    for (int row = 0; row < list_->GetNumberRows(); ++row) text += list_->GetCellValue(row, ITEM_LIST_SUBJECT).utf8_string() + " ";
    return text;
  }
  std::string ShownSubject() const {
    return frame_->GetPreviewView()->GetItemPage()->GetHeaderLabel(1002)->GetLabel().utf8_string();
  }

  CMainFrame* frame_ = nullptr;
  CFwItemList* list_ = nullptr;
  wxUIActionSimulator input_;
};

}  // namespace

TEST_F(ItemListTest, ArrowKeysMoveTheSelectionAndReportTheRow) {
  Click(CellPoint(0, ITEM_LIST_SUBJECT));
  ASSERT_EQ(list_->GetFirstSelectedRowIndex(), 0);
  EXPECT_EQ(ShownSubject(), "charlie");
  const struct {
    int key, row;
    const char* subject;
  } steps[] = {{WXK_DOWN, 1, "alpha"}, {WXK_DOWN, 2, "bravo"}, {WXK_UP, 1, "alpha"}};
  for (const auto& step : steps) {
    input_.Char(step.key);
    Settle();
    EXPECT_EQ(list_->GetFirstSelectedRowIndex(), step.row) << step.subject;
    EXPECT_EQ(ShownSubject(), step.subject);
  }
}

TEST_F(ItemListTest, HeaderClicksSortTheDateByTime) {
  Click(HeaderPoint(ITEM_LIST_SUBJECT));
  EXPECT_EQ(Subjects(), "alpha bravo charlie ");
  Click(HeaderPoint(ITEM_LIST_SUBJECT));
  EXPECT_EQ(Subjects(), "charlie bravo alpha ");
  Click(HeaderPoint(ITEM_LIST_DATE));  // June 2025, December 2025, January 2026
  EXPECT_EQ(Subjects(), "bravo charlie alpha ");
}

TEST_F(ItemListTest, ColumnDraggedByItsHeaderMoves) {
  ASSERT_GT(list_->GetColPos(ITEM_LIST_SUBJECT), list_->GetColPos(ITEM_LIST_FROM));
  input_.MouseMove(HeaderPoint(ITEM_LIST_SUBJECT));
  Settle();
  input_.MouseDown();
  Settle();
  for (double along : {0.4, 0.3, 0.2, 0.1}) {
    input_.MouseMove(HeaderPoint(ITEM_LIST_FROM, along));
    Settle();
  }
  input_.MouseUp();
  Settle();
  EXPECT_LT(list_->GetColPos(ITEM_LIST_SUBJECT), list_->GetColPos(ITEM_LIST_FROM));
  list_->ResetColPos();
}
