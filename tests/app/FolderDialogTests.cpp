// "Close MSG Folders" and "MSG Folders Property".
#include <gtest/gtest.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>

#include "AppTestEnvironment.h"
#include "CheckBoxGrid.h"
#include "DlgCloseEMLFolder.h"
#include "DlgEMLFolderProperty.h"
#include "ReportGrid.h"

namespace fs = std::filesystem;

namespace {

FolderInfoList Records(std::initializer_list<std::pair<const char16_t*, const char16_t*>> folders) {
  FolderInfoList list;
  for (const auto& [path, hierarchy] : folders) list.push_back(new ST_MSG_ITEM_FOLDER_INFO{path, hierarchy, nullptr});
  return list;
}

}  // namespace

TEST(CloseFolders, CheckedRowsRemoveTheFirstRecordOfTheirPath) {
  struct Case {
    std::vector<int> checked;
    std::vector<const char16_t*> remainingHierarchies;
  } const cases[] = {
      {{1}, {u"Second", u"Other"}},  // either row of the path removes the first record of it
      {{0, 1}, {u"Other"}},
      {{2}, {u"First", u"Second"}},
  };
  for (const Case& c : cases) {
    FolderInfoList folders = Records({{u"/p", u"First"}, {u"/p", u"Second"}, {u"/q", u"Other"}});
    CDlgCloseEMLFolder dialog(nullptr, &folders);
    for (int row : c.checked) dialog.GetGrid()->SetRowChecked(row, true);
    bool closed = false;
    EXPECT_EQ(RunModal(dialog, [&] { closed = dialog.OnOK(); }), wxID_OK);
    EXPECT_TRUE(closed);
    std::vector<const char16_t*> left;
    for (const ST_MSG_ITEM_FOLDER_INFO* folder : folders) left.push_back(folder->strFolderHierarchy.GetString());
    ASSERT_EQ(left.size(), c.remainingHierarchies.size());
    for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(CString(left[i]), CString(c.remainingHierarchies[i]));
    DeleteFolderInfoList(folders);
  }
}

TEST(CloseFolders, NothingCheckedKeepsTheDialogOpen) {
  FolderInfoList folders = Records({{u"/p", u"First"}});
  CDlgCloseEMLFolder dialog(nullptr, &folders);
  Boxes().boxes.clear();
  EXPECT_FALSE(dialog.OnOK());
  ASSERT_EQ(Boxes().boxes.size(), 1u);
  EXPECT_EQ(Boxes().boxes[0].message, "Please select at least one MSG folder from the list to close.");
  EXPECT_EQ(folders.size(), 1u);
  DeleteFolderInfoList(folders);
}

TEST(FolderProperty, CountsMessageFilesDirectlyInEachFolder) {
  const fs::path root = fs::path(ConfigFolder()) / "property";
  fs::create_directories(root / "a/sub");
  fs::create_directories(root / "b");
  for (const char* name : {"a/1.msg", "a/2.MSG", "a/not.txt", "a/sub/3.msg", "b/junk.msg"}) std::ofstream(root / name) << "x";
  const std::string a = (root / "a").string(), b = (root / "b").string();
  FolderInfoList folders{new ST_MSG_ITEM_FOLDER_INFO{CString(a), u"A", nullptr},
                         new ST_MSG_ITEM_FOLDER_INFO{CString(b), u"B", nullptr}};
  CDlgEMLFolderProperty dialog(nullptr, &folders);
  wxTimer poll;
  poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (dialog.IsCounting()) return;
    poll.Stop();
    dialog.OnCloseRequest(wxID_CANCEL);  // counting has ended: closes at once
  });
  EXPECT_EQ(RunModal(dialog, [&] { poll.Start(20); }), wxID_CANCEL);
  EXPECT_EQ(dialog.GetGrid()->GetCellValue(0, 2), "2");  // sub-folders are not counted
  EXPECT_EQ(dialog.GetGrid()->GetCellValue(1, 2), "1");  // by extension, whatever the content
  DeleteFolderInfoList(folders);
  fs::remove_all(root);
}

TEST(FolderProperty, ClosingDuringTheCountEndsWhenTheWorkerStops) {
  FolderInfoList folders = Records({{u"/nowhere/a", u"A"}, {u"/nowhere/b", u"B"}});
  CDlgEMLFolderProperty dialog(nullptr, &folders);
  EXPECT_EQ(RunModal(dialog, [&] { dialog.OnCloseRequest(wxID_CANCEL); }), wxID_OK);
  EXPECT_FALSE(dialog.IsCounting());
  DeleteFolderInfoList(folders);
}
