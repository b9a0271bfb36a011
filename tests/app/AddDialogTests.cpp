// "Add MSG Files Folder": hierarchies by trim level and by nesting, the checks on OK with their
// red cells, the folder search with its stop, and the grid's header check box.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>

#include "AppTestEnvironment.h"
#include "CheckBoxGrid.h"
#include "SearchEMLFolders.h"
#include "WxText.h"

namespace fs = std::filesystem;

namespace {

// Column numbers of the dialog's grid; a plain enum converts to the int that the grid calls take.
enum : int { PATH = 0, HIERARCHY = 1 };

// Gives each test a fresh dialog and its own folder on disk. The tests call the dialog's handlers
// directly, mostly without running it modally, and read the outcome from the grid and from the
// message boxes kept by the recorder.
class AddDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter gives add_0, add_1 and so on, so a test never meets the folders of the one
    // before it.
    root_ = fs::path(ConfigFolder()) / ("add_" + std::to_string(counter_++));
    fs::create_directories(root_);
    // The recorder outlives the single test; without this, LastMessage could return a box of an
    // earlier one.
    Boxes().boxes.clear();
    dialog_ = new CSearchEMLFolders(nullptr);
  }
  void TearDown() override {
    // A top-level wx window must go through Destroy, which defers the deletion until pending
    // events are handled; a plain delete could leave events for a dead object.
    dialog_->Destroy();
    fs::remove_all(root_);
  }
  // A folder below the root holding one message file.
  CString MsgFolder(const std::string& relative) {
    // Parent folders are created too but get no message file: "A/B" makes A without a message and
    // B with one.
    const fs::path folder = root_ / relative;
    fs::create_directories(folder);
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the dialog looks at the folder. One byte is enough, as these tests need no readable
    // message.
    std::ofstream(folder / "item.msg") << "x";
    return CString(folder.string());
  }
  void Add(const CString& path) {
    dialog_->SetPath(path);
    dialog_->OnAdd();
  }
  std::string Cell(int row, int column) const { return dialog_->GetGrid()->GetCellValue(row, column).utf8_string(); }
  // Without a recorded box this is an empty string, so a missing message shows up as a failed
  // comparison instead of a read from an empty vector.
  std::string LastMessage() const { return Boxes().boxes.empty() ? "" : Boxes().boxes.back().message; }
  bool IsRed(int row, int column) const {
    return dialog_->GetGrid()->GetCellTextColour(row, column) == wxColour(255, 0, 0);
  }

  static inline int counter_ = 0;
  fs::path root_;
  CSearchEMLFolders* dialog_ = nullptr;
};

// Runs the dialog modally; `step` is polled inside its loop until it returns true, then the
// dialog is cancelled.
void RunPolling(CSearchEMLFolders& dialog, const std::function<bool()>& step) {
  // The timer is local and its handler holds references to the arguments; that works because
  // RunModal returns only after the dialog has closed.
  wxTimer poll;
  poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (step()) {
      // Stopped before the dialog ends, so step is not called again after it has returned true.
      poll.Stop();
      dialog.EndModal(wxID_CANCEL);
    }
  });
  // Polling starts inside the modal loop, every 20 ms. If step never returns true, the default
  // limit of RunModal, 20 seconds, fails the test and ends the dialog.
  RunModal(dialog, [&] { poll.Start(20); });
}

}  // namespace

// A folder whose parent is already listed is nested below the parent's hierarchy, so A/B/C becomes
// B\C. A name already in use gets a number appended to the last name tried: the third Inbox
// collides as "Inbox", then as "Inbox(1)", and ends as "Inbox(1)(2)", not "Inbox(2)".
TEST_F(AddDialogTest, DefaultHierarchiesNestAndStayUnique) {
  Add(MsgFolder("A/B"));
  Add(MsgFolder("A/B/C"));
  Add(MsgFolder("X/Inbox"));
  Add(MsgFolder("Y/Inbox"));
  Add(MsgFolder("Z/Inbox"));
  ASSERT_EQ(dialog_->GetGrid()->GetNumberRows(), 5);
  EXPECT_EQ(Cell(0, HIERARCHY), "B");
  EXPECT_EQ(Cell(1, HIERARCHY), "B\\C");
  EXPECT_EQ(Cell(2, HIERARCHY), "Inbox");
  EXPECT_EQ(Cell(3, HIERARCHY), "Inbox(1)");
  EXPECT_EQ(Cell(4, HIERARCHY), "Inbox(1)(2)");
  for (int row = 0; row < 5; ++row) EXPECT_FALSE(dialog_->GetGrid()->IsRowChecked(row));  // added rows start unchecked
}

TEST_F(AddDialogTest, AddRefusesEmptyKnownAndMessagelessFolders) {
  Add(u"");
  EXPECT_EQ(LastMessage(), "Please select folder path using the browse button to search MSG folders.");
  const CString folder = MsgFolder("M");
  Add(folder);
  // The second Add of the same path is refused, as is the folder without a message below, so the
  // count at the end is one row.
  Add(folder);
  EXPECT_EQ(LastMessage(), "MSG folder already exists.");
  fs::create_directories(root_ / "empty");
  Add(CString((root_ / "empty").string()));
  EXPECT_EQ(LastMessage(), "Selected folder have no MSG File.");
  EXPECT_EQ(dialog_->GetGrid()->GetNumberRows(), 1);
}

// The file system tells "Mail" from "mail": both can be added, and a tree folder of one does not
// clash with the other; hierarchies still compare without case.
TEST_F(AddDialogTest, SourcePathsCompareWithCase) {
  const CString upper = MsgFolder("Mail"), lower = MsgFolder("mail");
  Add(upper);
  Add(lower);
  EXPECT_TRUE(Boxes().boxes.empty()) << LastMessage();
  EXPECT_EQ(dialog_->GetGrid()->GetNumberRows(), 2);
  FolderInfoList tree{new ST_MSG_ITEM_FOLDER_INFO{upper, u"Elsewhere", nullptr}};
  // The dialog gets a pointer to a local list. It must be null again before the list goes, since
  // the dialog lives on until TearDown.
  dialog_->m_pTreeFolders = &tree;
  bool hierarchyClash = false;
  // The two kinds of clash are reported apart: the return value stands for the path, the reference
  // argument for the hierarchy. Here "mail" is free although the tree holds "Mail".
  EXPECT_FALSE(dialog_->CheckTreeClash(lower, u"Other", hierarchyClash));
  EXPECT_TRUE(dialog_->CheckTreeClash(upper, u"Other", hierarchyClash));
  EXPECT_FALSE(hierarchyClash);
  // Only the flag matters here: "ELSEWHERE" meets the tree's "Elsewhere" although the path itself
  // is free.
  dialog_->CheckTreeClash(lower, u"ELSEWHERE", hierarchyClash);
  EXPECT_TRUE(hierarchyClash);
  dialog_->m_pTreeFolders = nullptr;
  DeleteFolderInfoList(tree);
}

// Level 0 keeps just the last component. Level n from 1 up drops the leading slash and the first n
// - 1 components: level 1 keeps all seven, level 2 loses MSGFiles, level 7 leaves Imp. A level
// beyond the depth, such as 10, still keeps the last component, so the result never becomes empty.
TEST_F(AddDialogTest, TrimLevelsCutLeadingComponents) {
  const CString example = u"/MSGFiles/Folder1/Folder2/Folder3/Folder4/Inbox/Imp";
  const std::pair<int, const char*> cases[] = {
      {0, "Imp"}, {1, "MSGFiles\\Folder1\\Folder2\\Folder3\\Folder4\\Inbox\\Imp"}, {2, "Folder1\\Folder2\\Folder3\\Folder4\\Inbox\\Imp"},
      {7, "Imp"}, {10, "Imp"},
  };
  for (const auto& [level, expected] : cases) {
    dialog_->SetTrimLevel(level);
    EXPECT_EQ(dialog_->TrimHierarchy(example).ToUtf8(), expected) << level;
  }
}

TEST_F(AddDialogTest, AddingUnderATrimLevelGivesTheDefaultUntilTheLevelChanges) {
  const CString folder = MsgFolder("P/Q");
  // The level is set before the row exists and does not touch it: Add writes the default "Q". It
  // is the next SetTrimLevel that rewrites the rows already listed.
  dialog_->SetTrimLevel(2);
  Add(folder);
  EXPECT_EQ(Cell(0, HIERARCHY), "Q");
  dialog_->SetTrimLevel(1);
  // Level 1 is the whole path without its leading slash and with backslashes, so the expected text
  // can be built from the folder itself.
  CString expected = folder.Mid(1);
  expected.Replace(u'/', u'\\');
  EXPECT_EQ(Cell(0, HIERARCHY), expected.ToUtf8());
  dialog_->SetTrimLevel(0);
  EXPECT_EQ(Cell(0, HIERARCHY), "Q");
}

// Walks through the refusals of OnOK one after another, each step repairing the previous fault so
// that the next check is reached. A refusal returns false, records one message and, where a cell
// is to blame, marks that cell red.
TEST_F(AddDialogTest, OkChecksRowsAndMarksTheOffendingCell) {
  EXPECT_FALSE(dialog_->OnOK());
  EXPECT_EQ(LastMessage(), "Please add at least one MSG folder on the list from using add button or using the search button.");
  Add(MsgFolder("R/inbox"));
  Add(MsgFolder("S/Other"));
  // Both rows are listed but still unchecked, which is a different refusal from the empty list
  // above.
  EXPECT_FALSE(dialog_->OnOK());
  EXPECT_EQ(LastMessage(), "Please select at least one MSG folder from the list.");

  CCheckBoxGrid* grid = dialog_->GetGrid();
  grid->SetAllRowsChecked(true);
  // Blanks alone count as an empty hierarchy.
  grid->SetCellValue(0, HIERARCHY, "  ");
  EXPECT_FALSE(dialog_->OnOK());
  EXPECT_EQ(LastMessage(), "Folder Hierarchy must be required.");
  EXPECT_TRUE(IsRed(0, HIERARCHY));

  grid->SetCellValue(0, HIERARCHY, "inbox");
  // The names differ only in case and still count as equal; the later row of the pair is named in
  // the message and marked.
  grid->SetCellValue(1, HIERARCHY, "INBOX");
  EXPECT_FALSE(dialog_->OnOK());
  EXPECT_EQ(LastMessage(), "Folder Hierarchy \"INBOX\" cannot be same.");
  EXPECT_FALSE(IsRed(0, HIERARCHY));  // earlier marks are cleared on every OK
  EXPECT_TRUE(IsRed(1, HIERARCHY));

  // The first entry clashes with row 1 by path alone, the second with row 0 by hierarchy alone, so
  // each kind of clash can be provoked separately.
  FolderInfoList tree{new ST_MSG_ITEM_FOLDER_INFO{FromWx(grid->GetCellValue(1, PATH)), u"Elsewhere", nullptr},
                      new ST_MSG_ITEM_FOLDER_INFO{u"/tree/only", u"Inbox", nullptr}};
  dialog_->m_pTreeFolders = &tree;
  // Ends the clash between the two rows, so the check against the tree is reached; row 0 is the
  // first to fail there.
  grid->SetCellValue(1, HIERARCHY, "Other");
  EXPECT_FALSE(dialog_->OnOK());
  EXPECT_EQ(LastMessage(), "Folder Hierarchy \"inbox\" already added in Tree.");
  EXPECT_TRUE(IsRed(0, HIERARCHY));
  // An unchecked row is left out of the checks, which lets row 1 come up with its path, and this
  // time the path cell is marked.
  grid->SetRowChecked(0, false);
  EXPECT_FALSE(dialog_->OnOK());
  EXPECT_EQ(LastMessage(), "MSG Folder \"" + grid->GetCellValue(1, PATH).utf8_string() + "\" already added in Tree.");
  EXPECT_TRUE(IsRed(1, PATH));
  // The pointer is cleared before the entries are freed, so the dialog never holds a list of
  // deleted items.
  dialog_->m_pTreeFolders = nullptr;
  DeleteFolderInfoList(tree);
}

TEST_F(AddDialogTest, OkHandsBackTheCheckedRows) {
  Add(MsgFolder("T/One"));
  Add(MsgFolder("T/Two"));
  dialog_->GetGrid()->SetRowChecked(1, true);
  // Without this flag the recorder answers this dialog with wxID_CANCEL before its modal loop
  // starts, and the driver would have no running dialog to act on.
  Boxes().runAddDialog = true;
  bool accepted = false;
  const int result = RunModal(*dialog_, [&] { accepted = dialog_->OnOK(); });
  // The recorder is shared, so the flag is put back for the tests that follow.
  Boxes().runAddDialog = false;
  EXPECT_TRUE(accepted);
  EXPECT_EQ(result, wxID_OK);
  // Two rows are listed and only row 1 is checked, so exactly one entry is handed over.
  ASSERT_EQ(dialog_->GetResult().size(), 1u);
  EXPECT_EQ(dialog_->GetResult().front()->strFolderHierarchy, u"Two");
  EXPECT_EQ(dialog_->GetResult().front()->strFolderPath.ToUtf8(), (root_ / "T/Two").string());
}

// Messages lie in top, top/sub and top/none/deep, hence three rows. The root and top/none hold
// none themselves and are not listed, yet the search goes on below them.
TEST_F(AddDialogTest, SearchListsEveryMessageFolderAndChecksThem) {
  MsgFolder("top");
  MsgFolder("top/sub");
  fs::create_directories(root_ / "top/none");
  MsgFolder("top/none/deep");
  Boxes().runAddDialog = true;
  dialog_->SetPath(CString(root_.string()));
  bool started = false;
  RunPolling(*dialog_, [&] {
    // The first poll starts the search and the later ones only wait for its end.
    if (!started) {
      dialog_->OnSearch();
      started = true;
      EXPECT_EQ(dialog_->GetControl(1070)->GetLabel(), "Stop");
      // The path field is closed while the search runs; a change made anyway is not the search's.
      EXPECT_FALSE(dialog_->GetControl(1068)->IsEnabled());
      dialog_->SetPath(u"/elsewhere");
      return false;
    }
    // The wait covers both the end of the search and the control being enabled again, so the grid
    // is read after the dialog has returned to its idle state.
    return !dialog_->IsSearching() && dialog_->GetControl(1069)->IsEnabled();
  });
  Boxes().runAddDialog = false;
  CCheckBoxGrid* grid = dialog_->GetGrid();
  ASSERT_EQ(grid->GetNumberRows(), 3);
  EXPECT_EQ(dialog_->GetControl(1070)->GetLabel(), "Cancel");
  for (int row = 0; row < 3; ++row) {
    EXPECT_TRUE(grid->IsRowChecked(row)) << row;
    // The order in which folders are found is not fixed here; each row only has to have some
    // hierarchy.
    EXPECT_FALSE(Cell(row, HIERARCHY).empty()) << row;
  }
  // Header states as the grid tests below show them: 0 is no row checked, 1 all rows, 2 a mixture.
  EXPECT_EQ(grid->GetHeaderState(), 1);
  EXPECT_TRUE(dialog_->GetControl(1068)->IsEnabled());
}

// A row added after a search stays unchecked, and the header box shows that some rows are not
// checked; a search after it checks the new rows as before.
TEST_F(AddDialogTest, AddAfterASearchRecountsTheHeaderBox) {
  MsgFolder("found/one");
  Boxes().runAddDialog = true;
  dialog_->SetPath(CString((root_ / "found").string()));
  bool started = false;
  RunPolling(*dialog_, [&] {
    if (!started) {
      dialog_->OnSearch();
      started = true;
      return false;
    }
    return !dialog_->IsSearching() && dialog_->GetControl(1069)->IsEnabled();
  });
  Boxes().runAddDialog = false;
  CCheckBoxGrid* grid = dialog_->GetGrid();
  ASSERT_EQ(grid->GetNumberRows(), 1);
  EXPECT_EQ(grid->GetShownHeaderState(), 1);
  // Row 0 is checked by the search and row 1 is not, so the header has to go from 1 to 2.
  Add(MsgFolder("added"));
  ASSERT_EQ(grid->GetNumberRows(), 2);
  EXPECT_FALSE(grid->IsRowChecked(1));
  EXPECT_EQ(grid->GetShownHeaderState(), 2);
}

// After a search the grid paints again: a hierarchy refused by OK shows its red "Unknown" on the
// screen.
TEST_F(AddDialogTest, RedCellOfARefusedHierarchyPaintsAfterASearchOnScreen) {
  MsgFolder("paint/one");
  Boxes().runAddDialog = true;
  dialog_->SetPath(CString((root_ / "paint").string()));
  CCheckBoxGrid* grid = dialog_->GetGrid();
  // Each poll does one step and returns, because the grid can paint only while the modal loop is
  // running between polls.
  enum { START, SEARCHING, REFUSED } step = START;
  int wait = 0;
  int redPixels = 0;
  RunPolling(*dialog_, [&] {
    switch (step) {
      case START:
        dialog_->OnSearch();
        step = SEARCHING;
        return false;
      case SEARCHING:
        if (dialog_->IsSearching() || !dialog_->GetControl(1069)->IsEnabled()) return false;
        // 25 polls of 20 ms, about half a second.
        if (++wait < 25) return false;  // the dialog settles after the search
        wait = 0;
        grid->SetCellValue(0, HIERARCHY, "");
        // The refusal keeps the dialog open, so the marked cell can still be painted and
        // photographed.
        EXPECT_FALSE(dialog_->OnOK());
        step = REFUSED;
        return false;
      case REFUSED: {
        if (++wait < 15) return false;  // a few paints
        // CellToRect counts from the grid's origin; the scroll offset and then the position of the
        // grid window are applied to get screen coordinates.
        wxRect cell = grid->CellToRect(0, HIERARCHY);
        int x = 0, y = 0;
        grid->CalcScrolledPosition(cell.x, cell.y, &x, &y);
        const wxPoint origin = grid->GetGridWindow()->ClientToScreen(wxPoint(x, y));
        wxBitmap shot(cell.width, cell.height);
        {
          // The inner block ends the memory DC, and with it its hold on the bitmap, before the
          // conversion to an image.
          wxMemoryDC memory(shot);
          wxScreenDC screen;
          memory.Blit(0, 0, cell.width, cell.height, &screen, origin.x, origin.y);
        }
        const wxImage image = shot.ConvertToImage();
        // A pixel counts as red when red is high and both other channels are low, which leaves out
        // white, grey and black. Smoothed edges of the letters may miss the limits, so a small
        // minimum is asked for instead of an exact count.
        for (int py = 0; py < image.GetHeight(); ++py)
          for (int px = 0; px < image.GetWidth(); ++px)
            redPixels += image.GetRed(px, py) > 180 && image.GetGreen(px, py) < 90 && image.GetBlue(px, py) < 90;
        return true;
      }
    }
    return true;
  });
  Boxes().runAddDialog = false;
  EXPECT_EQ(LastMessage(), "Folder Hierarchy must be required.");
  // OK itself replaces the empty hierarchy by "Unknown", so there is text to paint in red.
  EXPECT_EQ(Cell(0, HIERARCHY), "Unknown");
  EXPECT_GT(redPixels, 10);
}

TEST_F(AddDialogTest, SearchWithoutMessagesOrStoppedAtOnce) {
  fs::create_directories(root_ / "a/b");
  Boxes().runAddDialog = true;
  // Both passes use the same dialog: first a tree without any message, then one with a message
  // folder and a stop.
  for (bool stop : {false, true}) {
    if (stop) MsgFolder("a/b/c");
    dialog_->SetPath(CString(root_.string()));
    bool started = false;
    RunPolling(*dialog_, [&] {
      if (!started) {
        dialog_->OnSearch();
        // The stop follows the start in the same step, so the folder may or may not have been
        // found by then. The number of rows is therefore checked only in the pass without a stop.
        if (stop) dialog_->OnStop();
        started = true;
        return false;
      }
      return !dialog_->IsSearching() && dialog_->GetControl(1069)->IsEnabled();
    });
    EXPECT_EQ(dialog_->GetControl(1070)->GetLabel(), "Cancel");
    if (!stop) {
      EXPECT_EQ(dialog_->GetGrid()->GetNumberRows(), 0);
    }
    // Rows that did arrive before the stop must be complete.
    for (int row = 0; row < dialog_->GetGrid()->GetNumberRows(); ++row) EXPECT_FALSE(Cell(row, HIERARCHY).empty());
  }
  Boxes().runAddDialog = false;
}

TEST_F(AddDialogTest, RemoveNeedsAHighlightedRow) {
  Add(MsgFolder("U/One"));
  Add(MsgFolder("U/Two"));
  // Check marks do not select rows for removal: with every row checked but none highlighted,
  // OnRemove still refuses.
  dialog_->GetGrid()->SetAllRowsChecked(true);
  dialog_->OnRemove();
  EXPECT_EQ(LastMessage(), "Please Select at least one folder.");
  dialog_->GetGrid()->SelectRow(0);
  // The removal asks for confirmation, so the recorder must say Yes; its default answer is put
  // back afterwards.
  Boxes().answer = wxID_YES;
  dialog_->OnRemove();
  Boxes().answer = wxID_OK;
  EXPECT_EQ(Boxes().boxes.back().caption, "Confirmation");
  ASSERT_EQ(dialog_->GetGrid()->GetNumberRows(), 1);
  EXPECT_EQ(Cell(0, HIERARCHY), "Two");
  // The remaining row moves from index 1 to 0 and has to bring its check mark along.
  EXPECT_TRUE(dialog_->GetGrid()->IsRowChecked(0));
  dialog_->OnRemoveAll();
  EXPECT_EQ(dialog_->GetGrid()->GetNumberRows(), 0);
  EXPECT_FALSE(dialog_->GetControl(1072)->IsEnabled());
}

// A header click turns none into all. From a mixture it follows the last row click: if that
// unchecked a row all rows become unchecked, if it checked one all become checked.
TEST(CheckBoxGrid, HeaderFollowsTheRows) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "grid");
  CCheckBoxGrid grid(frame, wxID_ANY);
  grid.AddColumn("a", 50, false);
  for (int i = 0; i < 3; ++i) grid.AppendEmptyRow();
  // Appending rows does not go through a click, so the header is recounted explicitly.
  grid.UpdateHeaderCheck();
  EXPECT_EQ(grid.GetShownHeaderState(), 0);
  grid.OnHeaderCheckClicked();  // none -> all
  EXPECT_EQ(grid.GetShownHeaderState(), 1);
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(grid.IsRowChecked(row));
  grid.OnRowCheckClicked(1);  // one unchecked: mixed, and the last click ended unchecked
  EXPECT_EQ(grid.GetShownHeaderState(), 2);
  grid.OnHeaderCheckClicked();
  EXPECT_EQ(grid.GetShownHeaderState(), 0);
  EXPECT_FALSE(grid.HasCheckedRow());
  grid.OnRowCheckClicked(2);  // mixed again, the last click ended checked
  EXPECT_EQ(grid.GetShownHeaderState(), 2);
  grid.OnHeaderCheckClicked();
  EXPECT_EQ(grid.GetShownHeaderState(), 1);
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(grid.IsRowChecked(row));
  // New rows take the header's state.
  grid.AppendEmptyRow();
  // The header stands at 1 from the last click, so the fourth row, index 3, becomes checked.
  grid.CheckNewRows();
  EXPECT_TRUE(grid.IsRowChecked(3));
  frame->Destroy();
}
