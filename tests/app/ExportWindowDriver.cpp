#include "ExportWindowDriver.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "AppTestEnvironment.h"
#include "DlgExportError.h"
#include "DlgExportMBOXItem.h"
#include "FoldersTree.h"
#include "MainFrame.h"
#include "ReportTableGrid.h"

namespace fs = std::filesystem;

void SetText(wxWindow* panel, int id, const char* text) { Find<wxTextCtrl>(panel, id)->ChangeValue(wxString::FromUTF8(text)); }

void Click(wxWindow* control) {
  if (auto* box = dynamic_cast<wxCheckBox*>(control)) {
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(box->GetValue());
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
  } else if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
    radio->SetValue(true);
  } else {
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
  }
}

void SelectChoice(wxChoice* choice, int index) {
  choice->SetSelection(index);
  wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
  event.SetInt(index);
  event.SetEventObject(choice);
  choice->GetEventHandler()->ProcessEvent(event);
}

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  size_t n;
  while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int raw = pipe ? pclose(pipe) : -1;
  *status = raw >= 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

namespace {
// Runs fn in the export dialog's own loop once no status dialog is left above it.
void WhenIdleAgain(std::function<void()> fn) {
  WhenReady([] {
    return std::none_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
                        [](wxWindow* window) { return dynamic_cast<CDlgExportError*>(window) != nullptr; });
  }, fn, 10000, "the status dialog never closed");
}
}  // namespace

void ExportWindowTest::SetUp() {
  // A folder of its own for each test: the tree keeps the folders of earlier tests, and a later
  // folder at the same path would be exported through them too.
  static int tests = 0;
  root_ = fs::temp_directory_path() / (std::string(name_) + "-" + std::to_string(getpid()) + "-" + std::to_string(++tests));
  fs::remove_all(root_);
  fs::create_directories(root_);
  Boxes().boxes.clear();
  Boxes().answer = wxID_NO;
  SetReportOpener([](const std::string&) {});
  frame_ = TheMainFrame();
  tree_ = frame_->GetFoldersTree();
  tree_->WalkBelow(tree_->GetRootItem(), [&](const wxTreeItemId& item) { tree_->SetChecked(item, false); });
}

void ExportWindowTest::TearDown() {
  Boxes().answer = wxID_OK;
  Boxes().savePath.clear();
  std::error_code error;
  fs::remove_all(root_, error);
}

fs::path ExportWindowTest::CopyCorpus(const std::string& name, const std::vector<std::string>& corpusFiles,
                                     const std::string& prefix) {
  const fs::path folder = root_ / "src" / name;
  fs::create_directories(folder);
  for (const std::string& file : corpusFiles)
    fs::copy_file(fs::path(DP_CORPUS_DIR) / file, folder / (prefix + fs::path(file).filename().string()));
  return folder;
}

std::string ExportWindowTest::AddSource(const std::string& name, const char16_t* hierarchy) {
  const fs::path folder = root_ / "src" / name;
  FolderInfoList list{new ST_MSG_ITEM_FOLDER_INFO{CString(folder.string()), hierarchy, nullptr}};
  tree_->AddFolders(list);
  DeleteFolderInfoList(list);
  // The tree is rebuilt with every addition: only this test's folders end up checked.
  mine_.push_back(CString(folder.string()));
  tree_->WalkBelow(tree_->GetRootItem(), [&](const wxTreeItemId& item) { tree_->SetChecked(item, false); });
  for (ST_MSG_ITEM_FOLDER_INFO* record : tree_->GetFolderList())
    if (std::find(mine_.begin(), mine_.end(), record->strFolderPath) != mine_.end())
      tree_->SetChecked(wxTreeItemId(record->hTreeItem), true);
  return folder.string();
}

void ExportWindowTest::RunExportCommand(int command, const std::function<void(CDlgExportMBOXItem*)>& drive,
                                        const std::function<void(CDlgExportError*)>& atStatus) {
  bool statusSeen = false;
  WhenShown<CDlgExportMBOXItem>([&](CDlgExportMBOXItem* dialog) {
    // The status dialog may open while drive still waits inside the run.
    WhenShown<CDlgExportError>([&, dialog](CDlgExportError* status) {
      statusSeen = true;
      EXPECT_FALSE(dialog->IsRunning());
      if (atStatus) atStatus(status);
      status->EndModal(wxID_CANCEL);
      // Once the status dialog has gone, Cancel closes the idle dialog.
      WhenIdleAgain([dialog] {
        EXPECT_TRUE(dialog->GetButton(2)->IsEnabled());
        EXPECT_EQ(dialog->GetButton(2)->GetLabel(), "Cancel");
        EXPECT_TRUE(dialog->GetButton(3)->IsEnabled());
        Click(dialog->GetButton(2));
      });
    }, 30000);
    drive(dialog);
  });
  frame_->OnCommand(command);
  EXPECT_TRUE(statusSeen);
}
