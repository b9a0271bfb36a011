// "Export Item" through its windows: the validation messages of the target panels and the
// filter, and real runs started from the main window's export commands: a split, password
// protected PST run with a subject filter read back by readpst, an EML run read by Python's email
// package, both answers of the stop question and a window close during a run.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>


#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <thread>

#include "AppTestEnvironment.h"
#include "CommandIds.h"
#include "DlgExportError.h"
#include "DlgExportMBOXItem.h"
#include "DlgExportProgress.h"
#include "DlgFilter.h"
#include "DlgShowReport.h"
#include "ExportWindowDriver.h"
#include "FoldersTree.h"
#include "GroupGrid.h"
#include "ItemView.h"
#include "MainFrame.h"
#include "ReportTableGrid.h"
#include "TargetPanels.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kNotes = {
    "hiraoka-msgreader/test.msg",     "hiraoka-msgreader/Simple.msg", "hiraoka-msgreader/htmlLink.msg",
    "hiraoka-msgreader/unicode1.msg", "hiraoka-msgreader/sent.msg",   "hiraoka-msgreader/attachmentsOrder.msg",
};

// The items found so far, as the progress panel shows them.
int FoundCount(CDlgExportProgress* progress) {
  const wxString text = progress->GetCountLine()->GetLabel();
  const int of = text.Find(" of ");
  return of < 0 ? 0 : wxAtoi(text.Mid(size_t(of) + 4));
}

// The messages readpst finds in a PST file (folders, which it counts as items, left out).
int MessagesReadpstReads(const fs::path& pst, const fs::path& scratch) {
  fs::create_directories(scratch);
  int status = -1;
  const std::string log = RunCommand("readpst -j 1 -D -S -o '" + scratch.string() + "' '" + pst.string() + "'", &status);
  EXPECT_EQ(status, 0) << log;
  int read = 0, folders = 0;
  const std::regex counts("(\\d+) items done, (\\d+) items skipped");
  for (std::sregex_iterator it(log.begin(), log.end(), counts), end; it != end; ++it)
    read += std::stoi((*it)[1]) + std::stoi((*it)[2]);
  for (size_t at = log.find("Processing Folder"); at != std::string::npos; at = log.find("Processing Folder", at + 1)) ++folders;
  fs::remove_all(scratch);
  return read - folders;
}

// A dialog of its own over an empty folder list, for the validation checks.
class ExportValidationTest : public ::testing::Test {
 protected:
  void SetUp() override { Boxes().boxes.clear(); }
  // The one message that Export gives, or "" when it starts a run (which is then not wanted).
  std::string ExportMessage(CDlgExportMBOXItem& dialog) {
    Boxes().boxes.clear();
    dialog.OnOK();
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_LE(Boxes().boxes.size(), 1u);
    return Boxes().boxes.empty() ? "" : Boxes().boxes[0].message;
  }
  FolderInfoList folders_;
};

}  // namespace

TEST_F(ExportValidationTest, EachPanelsMessagesInOrder) {
  CDlgExportMBOXItem dialog(TheMainFrame(), 1, &TheMainFrame()->GetSession(), folders_);
  EXPECT_EQ(dialog.GetTitle(), "Export in PST");
  EXPECT_EQ(dialog.GetTypeCombo()->GetSelection(), 1);
  EXPECT_FALSE(dialog.GetButton(3)->IsEnabled());
  auto* pst = static_cast<CDlgExportInPSTTarget*>(dialog.GetTargetPanel(1));
  EXPECT_EQ(Find<wxTextCtrl>(pst, 1000)->GetValue(), "Drevik_Parvello");
  EXPECT_EQ(Find<wxTextCtrl>(pst, 1063)->GetValue(), "0");
  EXPECT_FALSE(Find<wxTextCtrl>(pst, 1024)->IsEnabled());
  EXPECT_TRUE(Find<wxCheckBox>(pst, 1022)->GetValue());

  struct Step {
    std::function<void()> change;
    const char* message;
  };
  const std::string folder = ConfigFolder();
  const Step pstSteps[] = {
      {[&] { SetText(pst, 1017, "   "); }, "Please select the target folder to create a PST file."},
      {[&] { SetText(pst, 1017, folder.c_str()); SetText(pst, 1000, ""); }, "Please enter the PST file name for the further process."},
      {[&] { SetText(pst, 1000, " "); SetText(pst, 1001, ""); }, "Please enter the PST store name for the further process."},
      {[&] { SetText(pst, 1001, " "); Click(Find<wxCheckBox>(pst, 1023)); }, "Please enter the password to protect the PST file."},
      {[&] { SetText(pst, 1024, "secret"); Click(Find<wxCheckBox>(pst, 1062)); SetText(pst, 1063, "99"); },
       "PST file size should be between \"100 MB\" to \"51200 MB\"."},
      {[&] { SetText(pst, 1063, "51201"); }, "PST file size should be between \"100 MB\" to \"51200 MB\"."},
      {[&] { SetText(pst, 1063, "99999999999999999999"); }, "PST file size should be between \"100 MB\" to \"51200 MB\"."},
      {[&] { SetText(pst, 1063, ""); }, "Please enter an integer."},
      {[&] { SetText(pst, 1063, "50"); Find<wxChoice>(pst, 1064)->SetSelection(1); SetText(pst, 1063, "51"); },
       "PST file size should be between \"1 GB\" to \"50 GB\"."},
      {[&] { SetText(pst, 1063, "0"); }, "PST file size should be between \"1 GB\" to \"50 GB\"."},
  };
  for (const Step& step : pstSteps) {
    step.change();
    EXPECT_EQ(ExportMessage(dialog), step.message);
  }
  EXPECT_EQ(Find<wxTextCtrl>(pst, 1017)->GetValue(), folder);  // a blank folder was shown cleared, then typed

  // 50 GB is the largest size, a 64-bit product; the filter is checked after the target.
  SetText(pst, 1063, "50");
  auto& subject = dialog.GetFilterPanel()->GetCriterion(CDlgFilter::SUBJECT);
  EXPECT_FALSE(subject.pBox->GetValue());
  EXPECT_FALSE(subject.pEdit->IsEnabled());
  Click(subject.pBox);
  subject.pEdit->ChangeValue(" ; ;");
  EXPECT_EQ(ExportMessage(dialog), "Please enter \"subject name\" to filter items");
  EXPECT_EQ(subject.pEdit->GetValue(), "");
  EXPECT_EQ(pst->m_nSplitSizeBytes, 53687091200LL);
  auto& to = dialog.GetFilterPanel()->GetCriterion(CDlgFilter::TO);
  Click(to.pBox);
  subject.pEdit->ChangeValue("a");
  EXPECT_EQ(ExportMessage(dialog), "Please enter \"To\" to filter items");

  // Exchange: the name first, then the mailbox, the hosted address and password.
  SelectChoice(dialog.GetTypeCombo(), 2);
  EXPECT_EQ(dialog.GetTitle(), "Export in Exchange Server");
  EXPECT_TRUE(dialog.GetTargetPanel(2)->IsShown());
  EXPECT_FALSE(dialog.GetTargetPanel(1)->IsShown());
  auto* exchange = static_cast<CDlgExportInLiveExchTarget*>(dialog.GetTargetPanel(2));
  Click(to.pBox);  // the filter passes from here on
  const Step exchangeSteps[] = {
      {[&] {}, "Please Enter Exchange Name."},
      {[&] { SetText(exchange, 1027, " mail "); }, "Please Enter User Name."},
      {[&] { SetText(exchange, 1028, "anna"); Click(Find<wxCheckBox>(exchange, 1030)); }, "Please Enter User Email Id."},
      {[&] { SetText(exchange, 1028, "anna"); }, "Please Enter User Email Id like \"john.smith@example.com\""},
      {[&] { SetText(exchange, 1028, "anna@"); }, "Please Enter Hosted Password."},
  };
  for (const Step& step : exchangeSteps) {
    step.change();
    EXPECT_EQ(ExportMessage(dialog), step.message);
  }
  EXPECT_EQ(Find<wxStaticText>(exchange, 1025)->GetLabel(), "Email");
  EXPECT_TRUE(Find<wxTextCtrl>(exchange, 1029)->IsEnabled());
  Click(Find<wxRadioButton>(exchange, 1088));
  ExportMessage(dialog);
  EXPECT_EQ(exchange->m_nTargetKind, 3);  // set also when the check fails

  // Office 365.
  SelectChoice(dialog.GetTypeCombo(), 3);
  auto* office = static_cast<CDlgExportInOffice365Target*>(dialog.GetTargetPanel(3));
  const Step officeSteps[] = {
      {[&] {}, "Please Enter the office365 User Name."},
      {[&] { SetText(office, 1032, "anna"); }, "Please Enter the office365 User Name like \"john.smith@example.onmicrosoft.com\""},
      {[&] { SetText(office, 1032, "@"); SetText(office, 1024, "   "); }, "Please Enter Office365 User Password."},
  };
  for (const Step& step : officeSteps) {
    step.change();
    EXPECT_EQ(ExportMessage(dialog), step.message);
  }
  Click(Find<wxRadioButton>(office, 1088));
  ExportMessage(dialog);
  EXPECT_EQ(office->m_nTargetKind, 6);

  // Profile: no profiles listed.
  SelectChoice(dialog.GetTypeCombo(), 4);
  auto* profile = static_cast<DlgExportInProfileTarget*>(dialog.GetTargetPanel(4));
  EXPECT_EQ(ExportMessage(dialog), "Please Select a profile name from the combo box.");
  EXPECT_EQ(profile->m_nTargetKind, 1);
  EXPECT_TRUE(profile->m_bDefaultStore);
  profile->FillProfileCombo({u"Work", u"", u"Home"}, u"Elsewhere");
  EXPECT_EQ(profile->GetProfileCombo()->GetCount(), 2u);
  EXPECT_EQ(profile->GetProfileCombo()->GetStringSelection(), "Work");
  profile->FillProfileCombo({u"Work", u"Home"}, u"Home");
  EXPECT_EQ(profile->GetProfileCombo()->GetStringSelection(), "Home");
  Click(Find<wxRadioButton>(profile, 1086));
  ASSERT_TRUE(profile->ValidateTarget());
  EXPECT_EQ(profile->m_strProfileName, u"Home");
  EXPECT_FALSE(profile->m_bDefaultStore);

  // EML.
  SelectChoice(dialog.GetTypeCombo(), 0);
  SetText(dialog.GetTargetPanel(0), 1017, " \t ");
  EXPECT_EQ(ExportMessage(dialog), "Please select the target folder to save MSG items To MSG Items.");
  for (const RecordedBox& box : Boxes().boxes) EXPECT_EQ(box.caption, "Drevik Parvello");
}

TEST(FilterValues, SplitAtSemicolons) {
  const std::pair<const char16_t*, std::vector<CString>> cases[] = {
      {u";a;;b;", {u"a", u"b"}}, {u"a b ; c", {u"a b ", u" c"}}, {u";;;", {}}, {u"one", {u"one"}}};
  for (const auto& [text, expected] : cases) {
    std::vector<CString> list;
    SplitFilterValues(list, text);
    EXPECT_EQ(list, expected) << CString(text).ToUtf8();
  }
}

namespace {

// Runs through the main window: source folders of corpus copies in the folder tree, checked, and
// an export command that opens the dialog.
class ExportRunDialogTest : public ExportWindowTest {
 protected:
  ExportRunDialogTest() : ExportWindowTest("export-dialog") {}
  void SetUp() override {
    for (const std::string& file : kNotes)
      if (!fs::exists(fs::path(DP_CORPUS_DIR) / file)) GTEST_SKIP() << "no corpus file " << file;
    ExportWindowTest::SetUp();
    fs::create_directories(root_ / "out");
  }
  void TearDown() override {
    if (!settings_.empty()) unsetenv("DREVIK_MAPI_SETTINGS");
    ExportWindowTest::TearDown();
  }

  // A source folder of `copies` copies of the notes, added to the tree and checked.
  std::string AddSource(const std::string& name, const char16_t* hierarchy, int copies) {
    for (int copy = 0; copy < copies; ++copy) CopyCorpus(name, kNotes, std::to_string(copy) + "-");
    return ExportWindowTest::AddSource(name, hierarchy);
  }

  // The store reports itself full at this size, so a run moves on to new PST files early.
  void LimitStoreSize(int64_t bytes) {
    settings_ = (root_ / "mapi.ini").string();
    std::ofstream(settings_) << "[library]\nversion = 16.0.0.0\nstore_size_limit = " << bytes << "\n";
    setenv("DREVIK_MAPI_SETTINGS", settings_.c_str(), 1);
  }

  std::string settings_;
};

// Slows each item down, so that a run lasts long enough to be watched and stopped.
ST_EXPORT_RUN_HOOKS SlowItems(int ms) {
  ST_EXPORT_RUN_HOOKS hooks;
  hooks.onItem = [ms](const CString&) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  return hooks;
}

}  // namespace

TEST_F(ExportRunDialogTest, ScreenshotSplitPasswordPstRunWithASubjectFilter) {
  AddSource("Inbox", u"Mail\\Inbox", 5);
  AddSource("Sent", u"Mail\\Sent", 4);
  // The subjects in the item list give the filter's keyword: the start of the largest note's
  // subject, so that what passes fills more than one file.
  tree_->SelectItem(wxTreeItemId(tree_->GetFolderList().back()->hTreeItem));
  CFwItemList* list = frame_->GetItemView()->GetList();
  const int listed = int(kNotes.size());
  ASSERT_EQ(list->GetNumberRows(), 4 * listed);
  auto passingOf = [&](const wxString& word) {
    int count = 0;
    for (int row = 0; row < list->GetNumberRows(); ++row)
      count += list->GetCellValue(row, ITEM_LIST_SUBJECT).Lower().Contains(word);
    return count / 4;  // the notes whose subject holds the word
  };
  wxString keyword;
  for (int row = 0; row < list->GetNumberRows(); ++row)
    if (list->GetCellValue(row, ITEM_LIST_FILE_NAME).EndsWith("-test.msg"))
      keyword = list->GetCellValue(row, ITEM_LIST_SUBJECT).Lower().Left(6);
  ASSERT_FALSE(keyword.empty());
  const int passing = passingOf(keyword) * 9;
  const int total = 9 * listed;
  ASSERT_LT(passing, total);
  LimitStoreSize(300 * 1024);
  const fs::path out = root_ / "out";
  Boxes().savePath = (root_ / "status.html").string();

  int paintsDuringRun = 0;
  RunExportCommand(ID_EXPORT_PST, [&](CDlgExportMBOXItem* dialog) {
    EXPECT_EQ(dialog->GetTitle(), "Export in PST");
    wxWindow* pst = dialog->GetTargetPanel(1);
    SetText(pst, 1017, out.string().c_str());
    SetText(pst, 1000, "Parts");
    Click(Find<wxCheckBox>(pst, 1023));
    SetText(pst, 1024, "secret");
    Click(Find<wxCheckBox>(pst, 1062));
    SetText(pst, 1063, "100");
    auto& subject = dialog->GetFilterPanel()->GetCriterion(CDlgFilter::SUBJECT);
    Click(subject.pBox);
    subject.pEdit->ChangeValue(keyword);
    dialog->m_runHooks = SlowItems(40);
    Click(dialog->GetButton(1));
    ASSERT_TRUE(dialog->IsRunning());
    EXPECT_EQ(dialog->GetButton(2)->GetLabel(), "Stop");
    EXPECT_FALSE(dialog->GetButton(1)->IsEnabled());
    EXPECT_FALSE(dialog->GetTargetPanel(1)->IsEnabled());
    EXPECT_TRUE(dialog->GetProgressPanel()->IsShown());
    CDlgExportProgress* progress = dialog->GetProgressPanel();
    // Live progress: the count line moves while the run goes, painted at most every 100 ms.
    const auto start = std::chrono::steady_clock::now();
    PumpUntil([&] { return FoundCount(progress) >= 3 || !dialog->IsRunning(); });
    EXPECT_TRUE(dialog->IsRunning());
    EXPECT_TRUE(progress->GetFolderLine()->GetLabel().StartsWith("MSG Files Folder Name:\t"));
    EXPECT_GT(progress->GetItemBar()->GetValue(), 0);
    SaveScreenshot(dialog, "export-dialog-running.png");
    paintsDuringRun = progress->GetPaintCount();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(paintsDuringRun, int(seconds * 10) + 2);
  }, [&](CDlgExportError* status) {
    const wxString summary = status->GetSummary()->GetValue();
    EXPECT_TRUE(summary.StartsWith("Process completed successfully.\n\nExport MSG items into PST\nTarget PST :  "));
    EXPECT_TRUE(summary.EndsWith(wxString::Format("\n\nProcess %d of %d Item\n", passing, total))) << summary;
    CGroupGrid* grid = status->GetGrid();
    int groups = 0, filtered = 0;
    for (int row = 0; row < grid->GetNumberRows(); ++row) {
      if (grid->IsGroupRow(row)) ++groups;
      else filtered += wxAtoi(grid->GetCellValue(row, 4));
    }
    EXPECT_GE(groups, 2);
    EXPECT_EQ(filtered, total - passing);
    status->OnSaveReport();
  });

  // Every part is read whole by readpst, and the parts hold every exported item.
  int read = 0, parts = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() != ".pst") continue;
    ++parts;
    read += MessagesReadpstReads(entry.path(), root_ / "readpst");
  }
  EXPECT_GE(parts, 2);
  EXPECT_EQ(read, passing);
  // The saved status report: one heading and one table per part.
  std::ifstream saved(root_ / "status.html", std::ios::binary);
  const std::string html((std::istreambuf_iterator<char>(saved)), {});
  size_t headings = 0;
  for (size_t at = html.find("<h4>"); at != std::string::npos; at = html.find("<h4>", at + 1)) ++headings;
  EXPECT_EQ(headings, size_t(parts));
  EXPECT_EQ(html.substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(ExportRunDialogTest, EmlRunReadByPythonsEmailPackage) {
  AddSource("Notes", u"Notes", 1);
  const fs::path out = root_ / "out";
  RunExportCommand(ID_EXPORT_EML, [&](CDlgExportMBOXItem* dialog) {
    EXPECT_EQ(dialog->GetTitle(), "Export in EML");
    SetText(dialog->GetTargetPanel(0), 1017, out.string().c_str());
    Click(dialog->GetButton(1));
  }, [&](CDlgExportError* status) {
    EXPECT_TRUE(status->GetSummary()->GetValue().StartsWith("Process completed successfully.\n\nExport MSG items into EML\n"));
  });
  int status = -1;
  const std::string script =
      "import email, email.policy, pathlib, sys\n"
      "files = sorted(pathlib.Path(sys.argv[1]).rglob('*.eml'))\n"
      "for f in files:\n"
      "    m = email.message_from_bytes(f.read_bytes(), policy=email.policy.default)\n"
      "    assert m['Subject'] is not None, f\n"
      "    m.get_body()\n"
      "print(len(files))\n";
  const fs::path scriptFile = root_ / "read.py";
  std::ofstream(scriptFile) << script;
  const std::string output = RunCommand("python3 '" + scriptFile.string() + "' '" + out.string() + "'", &status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(std::atoi(output.c_str()), int(kNotes.size())) << output;
}

TEST_F(ExportRunDialogTest, StopQuestionAnsweredNoThenYes) {
  AddSource("Many", u"Many", 4);
  const fs::path out = root_ / "out";
  bool askedDuringRun = false;
  RunExportCommand(ID_EXPORT_EML, [&](CDlgExportMBOXItem* dialog) {
    SetText(dialog->GetTargetPanel(0), 1017, out.string().c_str());
    dialog->m_runHooks = SlowItems(60);
    Click(dialog->GetButton(1));
    CDlgExportProgress* progress = dialog->GetProgressPanel();
    PumpUntil([&] { return FoundCount(progress) >= 2; });
    // No: the run goes on. A window close asks the same question.
    Boxes().answer = wxID_NO;
    dialog->Close();
    askedDuringRun = dialog->IsRunning();
    EXPECT_TRUE(dialog->IsShown());
    PumpUntil([&] { return FoundCount(progress) >= 4; });
    // Yes: the run stops after the current item; the button cannot resume it.
    Boxes().answer = wxID_YES;
    Click(dialog->GetButton(2));
    EXPECT_TRUE(dialog->IsStopConfirmed());
    EXPECT_EQ(dialog->GetButton(2)->GetLabel(), "Cancel");
    EXPECT_FALSE(dialog->GetButton(2)->IsEnabled());
    const size_t asked = Boxes().boxes.size();
    dialog->Close();  // nothing more once Stop is confirmed
    EXPECT_EQ(Boxes().boxes.size(), asked);
    Boxes().answer = wxID_NO;
  }, [&](CDlgExportError* status) {
    EXPECT_TRUE(status->GetSummary()->GetValue().StartsWith("Process stopped by the user."));
  });
  EXPECT_TRUE(askedDuringRun);
  int questions = 0;
  for (const RecordedBox& box : Boxes().boxes) {
    if (box.message != "Do you want to stop the process?") continue;
    ++questions;
    EXPECT_EQ(box.caption, "Confirmation");
  }
  EXPECT_EQ(questions, 2);
  size_t written = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out)) written += entry.path().extension() == ".eml";
  EXPECT_GE(written, 4u);
  EXPECT_LT(written, 4 * kNotes.size());
}

TEST(ExportProfilePanel, ListsTheMailLibrarysProfilesWithTheDefaultChosen) {
  const fs::path settings = fs::path(ConfigFolder()) / "profiles-mapi.ini";
  std::ofstream(settings) << "[library]\nversion = 16.0.0.0\n[profile Work]\n[profile Home]\ndefault = yes\n";
  setenv("DREVIK_MAPI_SETTINGS", settings.c_str(), 1);
  FolderInfoList none;
  CDlgExportMBOXItem dialog(TheMainFrame(), 4, &TheMainFrame()->GetSession(), none);
  auto* profile = static_cast<DlgExportInProfileTarget*>(dialog.GetTargetPanel(4));
  ASSERT_EQ(profile->GetProfileCombo()->GetCount(), 2u);
  EXPECT_EQ(profile->GetProfileCombo()->GetString(0), "Work");
  EXPECT_EQ(profile->GetProfileCombo()->GetStringSelection(), "Home");
  Click(Find<wxButton>(profile, 1079));  // "Refresh": the first one chosen
  EXPECT_EQ(profile->GetProfileCombo()->GetStringSelection(), "Work");
  unsetenv("DREVIK_MAPI_SETTINGS");
}

// The run has ended, its end message still waiting, when Stop is pressed: the question is asked,
// the end is handled once it is answered, and the answer Yes changes nothing.
TEST_F(ExportRunDialogTest, AnAnswerAfterTheRunEndedChangesNothing) {
  AddSource("Few", u"Few", 1);
  const fs::path out = root_ / "out";
  bool runningWhileAsked = false;
  RunExportCommand(ID_EXPORT_EML, [&](CDlgExportMBOXItem* dialog) {
    SetText(dialog->GetTargetPanel(0), 1017, out.string().c_str());
    Click(dialog->GetButton(1));
    // Waits without serving the window, so the end message stays queued.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!dialog->GetProgressModel()->Read().bFinished && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Boxes().answer = wxID_YES;
    Boxes().whileOpen = [&] {
      runningWhileAsked = dialog->IsRunning();
      PumpUntil([] { return false; }, 200);  // the end message arrives meanwhile
      EXPECT_TRUE(dialog->IsRunning());      // and waits for the answer
    };
    Click(dialog->GetButton(2));
    Boxes().whileOpen = nullptr;
    Boxes().answer = wxID_NO;
    EXPECT_EQ(dialog->GetStoppedByUser(), 0);
    EXPECT_FALSE(dialog->IsStopConfirmed());
  }, [&](CDlgExportError* status) {
    EXPECT_TRUE(status->GetSummary()->GetValue().StartsWith("Process completed successfully.")) << status->GetSummary()->GetValue();
  });
  EXPECT_TRUE(runningWhileAsked);
}
