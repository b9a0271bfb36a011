// The folder tree: where each hierarchy lands, images and check states, and which folders count
// as checked.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <memory>

#include "AppTestEnvironment.h"
#include "FoldersTree.h"
#include "WxText.h"

namespace {

// The tree below the item as text: each item "text/image", "*" when checked, children in [].
std::string Describe(const CFwFoldersTree& tree, const wxTreeItemId& item) {
  std::string text = tree.GetItemText(item).utf8_string() + "/" + std::to_string(tree.GetItemImage(item)) +
                     (tree.IsChecked(item) ? "*" : "");
  if (tree.GetChildrenCount(item, false) == 0) return text;
  text += "[";
  wxTreeItemIdValue cookie;
  bool first = true;
  for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk(); child = tree.GetNextChild(item, cookie)) {
    text += (first ? "" : ",") + Describe(tree, child);
    first = false;
  }
  return text + "]";
}

class FoldersTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "tree");
    tree_ = new CFwFoldersTree(frame_, 1);
  }
  void TearDown() override { frame_->Destroy(); }

  void Add(std::initializer_list<const char16_t*> hierarchies) {
    FolderInfoList list;
    for (const char16_t* hierarchy : hierarchies)
      list.push_back(new ST_MSG_ITEM_FOLDER_INFO{CString(u"/src/") + hierarchy, hierarchy, nullptr});
    tree_->AddFolders(list);
    DeleteFolderInfoList(list);
  }
  std::string Shape() const { return Describe(*tree_, tree_->GetRootItem()); }

  wxFrame* frame_ = nullptr;
  CFwFoldersTree* tree_ = nullptr;
};

struct InsertCase {
  std::vector<const char16_t*> hierarchies;
  const char* shape;
};

}  // namespace

TEST_F(FoldersTreeTest, HierarchiesLandWhereTheRulesSay) {
  const InsertCase cases[] = {
      {{u"A\\B", u"A\\C"}, "MSG Folders/0[A/1*[B/2*,C/2*]]"},
      {{u"A\\B", u"a\\b"}, "MSG Folders/0[A/1*[B/2*],a/1*[b/2*]]"},  // levels match case-sensitively
      {{u"Inbox"}, "MSG Folders/0[Inbox/2*]"},
      {{u"A\\B\\"}, "MSG Folders/0[A/1*[B/1*]]"},          // a trailing "\" gives B no folder image
      {{u"\\X"}, "MSG Folders/0[\\X/2*]"},                 // a leading "\" only: one item keeping it
      {{u"A\\B", u"A"}, "MSG Folders/0[A/2*[B/2*]]"},      // an existing level is reused
      {{u"X\\Y\\Z"}, "MSG Folders/0[X/1*[Y/1*[Z/2*]]]"},
  };
  for (const InsertCase& c : cases) {
    FoldersTreeTest::TearDown();
    FoldersTreeTest::SetUp();
    FolderInfoList list;
    for (const char16_t* hierarchy : c.hierarchies)
      list.push_back(new ST_MSG_ITEM_FOLDER_INFO{u"/src", hierarchy, nullptr});
    tree_->AddFolders(list);
    DeleteFolderInfoList(list);
    EXPECT_EQ(Shape(), c.shape) << FromWx(ToWx(CString(c.hierarchies.front()))).ToUtf8();
    EXPECT_EQ(tree_->GetFolderList().size(), c.hierarchies.size());
  }
}

TEST_F(FoldersTreeTest, RecordsPointAtTheirItems) {
  Add({u"A\\B", u"A"});
  int count = 0;
  FolderInfoList& checked = tree_->CollectCheckedFolders(count);
  ASSERT_EQ(count, 2);
  ASSERT_EQ(checked.size(), 2u);
  // Depth-first order: A before B.
  EXPECT_EQ(checked.front()->strFolderHierarchy, u"A");
  EXPECT_EQ(checked.back()->strFolderHierarchy, u"A\\B");
  for (ST_MSG_ITEM_FOLDER_INFO* folder : checked) EXPECT_EQ(tree_->FindFolderRecord(wxTreeItemId(folder->hTreeItem)), folder);
  EXPECT_EQ(tree_->FindFolderRecord(tree_->GetRootItem()), nullptr);
}

TEST_F(FoldersTreeTest, IntermediateLevelsAreNotFolders) {
  Add({u"A\\B"});
  wxTreeItemIdValue cookie;
  const wxTreeItemId a = tree_->GetFirstChild(tree_->GetRootItem(), cookie);
  EXPECT_EQ(tree_->FindFolderRecord(a), nullptr);
  tree_->SetChecked(tree_->GetFirstChild(a, cookie), false);  // uncheck B: only A stays checked
  int count = 0;
  EXPECT_TRUE(tree_->CollectCheckedFolders(count).empty());
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(tree_->HasCheckedFolder());  // A is checked, below the root
}

TEST_F(FoldersTreeTest, OnlyTheRootCheckedCountsAsNothingChecked) {
  Add({u"A"});
  wxTreeItemIdValue cookie;
  tree_->SetChecked(tree_->GetFirstChild(tree_->GetRootItem(), cookie), false);
  tree_->SetChecked(tree_->GetRootItem(), true);
  EXPECT_FALSE(tree_->HasCheckedFolder());
  int count = 0;
  EXPECT_TRUE(tree_->CollectCheckedFolders(count).empty());
}

TEST_F(FoldersTreeTest, RebuildChecksEveryLevelAgain) {
  Add({u"A\\B", u"A\\C"});
  wxTreeItemIdValue cookie;
  const wxTreeItemId a = tree_->GetFirstChild(tree_->GetRootItem(), cookie);
  tree_->SetChecked(a, false);
  EXPECT_EQ(Shape(), "MSG Folders/0[A/1[B/2*,C/2*]]");  // toggling A leaves its children alone
  tree_->RebuildTree();
  EXPECT_EQ(Shape(), "MSG Folders/0[A/1*[B/2*,C/2*]]");
}

TEST_F(FoldersTreeTest, ChildrenAreSortedByText) {
  Add({u"Zeta", u"alpha", u"Beta"});
  EXPECT_EQ(Shape(), "MSG Folders/0[alpha/2*,Beta/2*,Zeta/2*]");
}

TEST_F(FoldersTreeTest, ClickOnACheckBoxTogglesOnlyThatItem) {
  Add({u"A\\B", u"A\\C"});
  frame_->SetClientSize(400, 400);
  frame_->Show();
  tree_->SetSize(400, 400);
  tree_->ExpandAll();
  PumpUntil([] { return false; }, 100);
  wxTreeItemIdValue cookie;
  const wxTreeItemId a = tree_->GetFirstChild(tree_->GetRootItem(), cookie);
  const wxTreeItemId b = tree_->GetFirstChild(a, cookie);
  tree_->SelectItem(tree_->GetRootItem());
  wxRect text;
  ASSERT_TRUE(tree_->GetBoundingRect(b, text, true));
  // The box lies left of the item's image and text.
  wxPoint box(-1, text.y + text.height / 2);
  for (int x = text.x - 1; x >= 0 && box.x < 0; --x) {
    int flags = 0;
    if (tree_->HitTest(wxPoint(x, box.y), flags) == b && (flags & wxTREE_HITTEST_ONITEMSTATEICON)) box.x = x;
  }
  ASSERT_GE(box.x, 0);
  wxMouseEvent click(wxEVT_LEFT_DOWN);
  click.SetPosition(box);
  click.SetEventObject(tree_);
  tree_->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(Shape(), "MSG Folders/0[A/1*[B/2,C/2*]]");
  EXPECT_EQ(tree_->GetSelection(), tree_->GetRootItem());  // the click selects nothing
}
