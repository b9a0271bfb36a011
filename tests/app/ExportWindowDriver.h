// Exports run as the user runs them: source folders of corpus copies in the main window's folder
// tree, checked, an export command that opens "Export Item", controls filled and clicked in it, and
// the status dialog that the end of the run opens.
#pragma once
#include <gtest/gtest.h>
#include <wx/window.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CString.h"

class CDlgExportError;
class CDlgExportMBOXItem;
class CFwFoldersTree;
class CMainFrame;
class wxChoice;

template <class T>
T* Find(wxWindow* parent, int id) {
  return dynamic_cast<T*>(parent->FindWindow(id));
}

void SetText(wxWindow* panel, int id, const char* text);
// Clicks a check box, radio button or button as the user does.
void Click(wxWindow* control);
void SelectChoice(wxChoice* choice, int index);
// Runs a shell command; its output and error output, and its exit status into `status`.
std::string RunCommand(const std::string& command, int* status);

class ExportWindowTest : public ::testing::Test {
 protected:
  explicit ExportWindowTest(const char* name) : name_(name) {}
  // A fresh folder `root_` (named after `name`, the process and the test), the main window's tree unchecked,
  // message boxes answered No (the offer to open a saved report is declined).
  void SetUp() override;
  void TearDown() override;

  // Copies the corpus files (paths below the corpus) into the source folder `name` below root_,
  // each under `prefix` + its own name; the folder's path.
  std::filesystem::path CopyCorpus(const std::string& name, const std::vector<std::string>& corpusFiles,
                                   const std::string& prefix = "");
  // Adds the source folder `name` to the tree and checks it, with only this test's other folders.
  std::string AddSource(const std::string& name, const char16_t* hierarchy);

  // Runs the export command; `drive` runs in the dialog once it shows, `atStatus` in the status
  // dialog that the end of the run opens (then closed), and the dialog is closed after that.
  void RunExportCommand(int command, const std::function<void(CDlgExportMBOXItem*)>& drive,
                        const std::function<void(CDlgExportError*)>& atStatus);

  std::filesystem::path root_;
  std::vector<CString> mine_;
  CMainFrame* frame_ = nullptr;
  CFwFoldersTree* tree_ = nullptr;

 private:
  const char* name_;
};
