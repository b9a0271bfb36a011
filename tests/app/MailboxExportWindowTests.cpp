// Mailbox and profile exports through the program's windows against a private IMAP server: the
// main window's export commands, "Export Item" with the Exchange, Office 365 and profile panels,
// the mailbox and public-folder picker listing the server's stores, and the status dialog. What the server
// then holds is read back with an independent IMAP client (flags, internal date, stamp and the
// bytes of the EML writer's form), and the profile's PST file with readpst.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "AppTestEnvironment.h"
#include "CommandIds.h"
#include "DlgExportError.h"
#include "DlgExportMBOXItem.h"
#include "DlgPFMailboxSelection.h"
#include "DovecotServer.h"
#include "ExportWindowDriver.h"
#include "GroupGrid.h"
#include "ImportedMessage.h"
#include "ReportGrid.h"
#include "StoreListCache.h"
#include "TargetPanels.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kInboxFiles = {"hiraoka-msgreader/test.msg", "hiraoka-msgreader/Simple.msg",
                                              "hiraoka-msgreader/htmlLink.msg"};
const std::vector<std::string> kSentFiles = {"hiraoka-msgreader/unicode1.msg", "hiraoka-msgreader/sent.msg",
                                             "hiraoka-msgreader/attachmentsOrder.msg"};
const char kLaterFile[] = "hiraoka-msgreader/test1.msg";

// The server of this test process. Its folder lies beside the process's private temporary
// folder, which the server's own user could not enter.
imaptest::DovecotServer& Server() {
  static imaptest::DovecotServer server(fs::path(ConfigFolder()).parent_path().string());
  return server;
}

struct Account {
  const char* user;
  const char* secret;
};
const Account kAlice{"alice@test.local", "alice-pw"};
const Account kBob{"bob@test.local", "bob-pw"};
const Account kCarol{"carol@test.local", "carol-token-1234"};

// A profile holding alice's account and a PST file, and an empty one listed before it. Alice is
// the Exchange mailbox "alice" on "mail.test.local"; her password comes from a command.
std::string Settings(const fs::path& folder) {
  return "[library]\nnetwork_timeout = 10\n\n[profile Home]\n\n[profile Work]\ndefault = yes\naccount = alice@test.local\n"
         "store = " + (folder / "work.pst").string() + "\n\n" +
         imaptest::AccountSection(Server(), kAlice.user,
                                  "user = alice\nserver = mail.test.local\npassword_command = printf alice-pw\n");
}

std::vector<wxString> ShownNames(CDlgPFMailboxSelection& picker) {
  std::vector<wxString> names;
  const CReportGrid* grid = picker.GetGrid();
  for (int row = 0; row < grid->GetNumberRows(); ++row) names.push_back(grid->GetCellValue(row, 0));
  return names;
}

// Waits in the picker's loop until it lists something; what it lists.
std::vector<wxString> WaitForList(CDlgPFMailboxSelection& picker) {
  EXPECT_TRUE(PumpUntil([&] { return picker.IsShownOnScreen() && picker.GetGrid()->GetNumberRows() > 0; }));
  return ShownNames(picker);
}

// Selects the row showing `name` and presses OK.
void Choose(CDlgPFMailboxSelection& picker, const wxString& name) {
  const std::vector<wxString> shown = ShownNames(picker);
  const auto found = std::find(shown.begin(), shown.end(), name);
  ASSERT_NE(found, shown.end()) << name;
  picker.GetGrid()->SelectRow(int(found - shown.begin()));
  Click(picker.FindWindow(wxID_OK));
}

std::vector<std::string> MsgFilesIn(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".msg") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Alice's mailbox holds one message for each file of the source folder and nothing else: stamped
// with the file's path, seen, dated as the message was delivered and in the EML writer's form.
void ExpectMailboxHolds(const std::string& mailbox, const fs::path& source) {
  const auto fetched = imaptest::ParseFetched(Server().Peer(kAlice.user, kAlice.secret, {"fetch", mailbox}));
  std::vector<std::string> stamps;
  for (auto message : fetched) {
    const std::string path = message["STAMP"];
    stamps.push_back(path);
    if (!fs::exists(path)) continue;
    EXPECT_NE(message["FLAGS"].find("\\Seen"), std::string::npos) << path;
    EXPECT_EQ(message["FLAGS"].find("\\Draft"), std::string::npos) << path;
    EXPECT_EQ(std::stoll(message["DATE"]), imaptest::ImportedDate(path)) << path;
    EXPECT_EQ(imaptest::WithoutBoundaries(imaptest::Base64Decode(message["BODY"])),
              imaptest::ImportedForm(path, Utf8ToUtf16(path)))
        << path;
  }
  std::sort(stamps.begin(), stamps.end());
  EXPECT_EQ(stamps, MsgFilesIn(source)) << mailbox;
}

// The messages that readpst reads from each folder of a PST file, by folder path below the root.
std::map<std::string, int> MessagesReadpstReads(const fs::path& pst, const fs::path& scratch) {
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  int status = -1;
  const std::string log = RunCommand("readpst -j 1 -D -e -o '" + scratch.string() + "' '" + pst.string() + "'", &status);
  EXPECT_EQ(status, 0) << log;
  std::map<std::string, int> counts;
  const std::regex message("[0-9]+\\.eml");
  for (const auto& entry : fs::recursive_directory_iterator(scratch)) {
    if (!entry.is_regular_file() || !std::regex_match(entry.path().filename().string(), message)) continue;
    // The first level below the output folder is the store's own name.
    const fs::path below = fs::relative(entry.path().parent_path(), scratch);
    ++counts[fs::relative(below, *below.begin()).generic_string()];
  }
  return counts;
}

std::string SummaryOf(CDlgExportError* status) { return status->GetSummary()->GetValue().utf8_string(); }

// One export target as the user chooses it in the windows.
struct TargetCase {
  const char* name;
  int command;       // the main window's export command
  int exportIn;      // the "Export In" button of the panel
  const char* pick;  // the row chosen in the picker; null where no picker shows; "" the profile's PST file
  const char* top;   // the first level of both source folders' hierarchy
  const char* below;  // where alice finds the first level over IMAP; null: in the profile's PST file
};

// Cases are named by their name alone, also in the test names that ctest lists.
void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

const TargetCase kMailbox{"ExchangeMailbox", ID_EXPORT_EXCHANGE, 1086, nullptr, "Mailbox Run", ""};
// Alice reads carol's folder as she sees it: the seen flag of a shared folder is each reader's own.
const TargetCase kSharedMailbox{"ProfileSharedMailbox", ID_EXPORT_PROFILE, 1086, "carol@test.local",
                                "Team Reports", "Other Users/carol@test.local/"};
const TargetCase kPublicFolder{"ExchangePublicFolder", ID_EXPORT_EXCHANGE, 1087, "Projects", "Public Run",
                               "Public/Projects/"};

class MailboxExportWindowTest : public ExportWindowTest {
 protected:
  MailboxExportWindowTest() : ExportWindowTest("mailbox-export-window") {}

  void SetUp() override {
    for (const auto* files : {&kInboxFiles, &kSentFiles})
      for (const std::string& file : *files)
        if (!fs::exists(fs::path(DP_CORPUS_DIR) / file)) GTEST_SKIP() << "no corpus file " << file;
    ExportWindowTest::SetUp();
    std::ofstream(root_ / "mapi.ini") << Settings(root_);
    setenv("DREVIK_MAPI_SETTINGS", (root_ / "mapi.ini").c_str(), 1);
    if (const char* data = std::getenv("XDG_DATA_HOME")) oldDataHome_ = data;
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    // A public folder, and a folder of carol's that alice may fill and give sub-folders.
    Server().Peer(kAlice.user, kAlice.secret, {"create", "Public/Projects"});
    Server().Peer(kCarol.user, kCarol.secret, {"share", "Team Reports", kAlice.user, "lrwsipk"});
  }
  void TearDown() override {
    unsetenv("DREVIK_MAPI_SETTINGS");
    if (oldDataHome_.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
    ExportWindowTest::TearDown();
  }

  // The two source folders, as "Inbox" and "Sent" below `top` and a level of this test's own (the
  // tree keeps one folder per hierarchy, and the server what earlier tests of the process wrote).
  void AddSources(const std::string& top) {
    static int tests = 0;
    level_ = top + "/Run " + std::to_string(++tests);
    inbox_ = CopyCorpus("Inbox", kInboxFiles);
    sent_ = CopyCorpus("Sent", kSentFiles);
    const std::string hierarchy = std::regex_replace(level_, std::regex("/"), "\\");
    AddSource("Inbox", Utf8ToUtf16(hierarchy + "\\Inbox").c_str());
    AddSource("Sent", Utf8ToUtf16(hierarchy + "\\Sent").c_str());
  }

  // Exports into the case's target through the windows. The picker, where it shows, runs
  // `inPicker` once it lists the stores, then chooses the case's row (the profile's PST file for
  // ""); `atStatus` runs in the status dialog at the end.
  void Export(const TargetCase& c, bool incremental, const std::function<void(CDlgPFMailboxSelection&)>& inPicker,
              const std::function<void(CDlgExportError*)>& atStatus) {
    int pickers = 0;
    if (c.pick) {
      WhenShown<CDlgPFMailboxSelection>([&](CDlgPFMailboxSelection* picker) {
        ++pickers;
        shown_ = WaitForList(*picker);
        if (inPicker) inPicker(*picker);
        if (picker->IsModal()) Choose(*picker, *c.pick ? wxString::FromUTF8(c.pick) : shown_.back());
      }, 30000);
    }
    RunExportCommand(c.command, [&](CDlgExportMBOXItem* dialog) {
      wxWindow* panel = nullptr;
      if (c.command == ID_EXPORT_EXCHANGE) {
        EXPECT_EQ(dialog->GetTitle(), "Export in Exchange Server");
        panel = dialog->GetTargetPanel(2);
        SetText(panel, 1027, "mail.test.local");
        SetText(panel, 1028, "alice");
        if (!hostedPassword_.empty()) {
          Click(Find<wxCheckBox>(panel, 1030));
          SetText(panel, 1028, kAlice.user);
          SetText(panel, 1029, hostedPassword_.c_str());
        }
      } else if (c.command == ID_EXPORT_OFFICE365) {
        EXPECT_EQ(dialog->GetTitle(), "Export in Office365");
        panel = dialog->GetTargetPanel(3);
        SetText(panel, 1032, kAlice.user);
        SetText(panel, 1024, kAlice.secret);
      } else {
        EXPECT_EQ(dialog->GetTitle(), "Export in Outlook Profile");
        auto* profile = static_cast<DlgExportInProfileTarget*>(dialog->GetTargetPanel(4));
        panel = profile;
        wxChoice* combo = profile->GetProfileCombo();
        const wxArrayString profiles = combo->GetStrings();
        EXPECT_EQ(std::vector<wxString>(profiles.begin(), profiles.end()), (std::vector<wxString>{"Home", "Work"}));
        EXPECT_EQ(combo->GetStringSelection(), "Work");  // the default profile
        SelectChoice(combo, 0);
        SelectChoice(combo, combo->FindString("Work"));
      }
      Click(Find<wxRadioButton>(panel, c.exportIn));
      if (incremental) Click(Find<wxCheckBox>(panel, 1103));
      Click(dialog->GetButton(1));
    }, atStatus);
    EXPECT_EQ(pickers, c.pick ? 1 : 0);
  }

  // The status dialog's summary after a run that found `found` items and exported `exported`.
  static void ExpectCompleted(CDlgExportError* status, const TargetCase& c, int exported, int found) {
    const std::string summary = SummaryOf(status);
    const std::map<int, std::string> titles = {{ID_EXPORT_EXCHANGE, "Live Exchange"},
                                               {ID_EXPORT_OFFICE365, "Office 365"},
                                               {ID_EXPORT_PROFILE, "Selected Profile"}};
    const std::string title = "Export MSG items into " + titles.at(c.command) + "\n";
    EXPECT_EQ(summary.rfind("Process completed successfully.\n\n" + title, 0), 0u) << summary;
    const std::string count = "\n\nProcess " + std::to_string(exported) + " of " + std::to_string(found) + " Item\n";
    EXPECT_TRUE(summary.size() >= count.size() && summary.substr(summary.size() - count.size()) == count) << summary;
  }

  // Both source folders arrived whole where the case says.
  void ExpectTargetHolds(const TargetCase& c) {
    if (!c.below) {
      const std::map<std::string, int> expected = {{level_ + "/Inbox", int(MsgFilesIn(inbox_).size())},
                                                   {level_ + "/Sent", int(MsgFilesIn(sent_).size())}};
      EXPECT_EQ(MessagesReadpstReads(root_ / "work.pst", root_ / "readpst"), expected);
      return;
    }
    ExpectMailboxHolds(c.below + level_ + "/Inbox", inbox_);
    ExpectMailboxHolds(c.below + level_ + "/Sent", sent_);
  }

  std::string level_;  // the sources' hierarchy above "Inbox" and "Sent", with "/" between levels
  fs::path inbox_, sent_;
  std::vector<wxString> shown_;  // what the picker listed
  std::string hostedPassword_;   // when set, Exchange logons are hosted ones with this password
  std::string oldDataHome_;
};

class MailboxExportTargetTest : public MailboxExportWindowTest, public ::testing::WithParamInterface<TargetCase> {};

}  // namespace

// An incremental export, then a rerun that exports nothing (the pre-scan finds every stamp), then
// one that exports only the file added meanwhile.
TEST_P(MailboxExportTargetTest, BothFoldersArriveWholeAndRerunsAddOnlyNewFiles) {
  const TargetCase& c = GetParam();
  AddSources(c.top);
  const int total = int(kInboxFiles.size() + kSentFiles.size());
  Export(c, true, nullptr, [&](CDlgExportError* status) { ExpectCompleted(status, c, total, total); });
  ExpectTargetHolds(c);
  Export(c, true, nullptr, [&](CDlgExportError* status) { ExpectCompleted(status, c, 0, total); });
  CopyCorpus("Inbox", {kLaterFile});
  Export(c, true, nullptr, [&](CDlgExportError* status) { ExpectCompleted(status, c, 1, total + 1); });
  ExpectTargetHolds(c);
  EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().boxes.front().message;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, MailboxExportTargetTest,
    ::testing::Values(kMailbox, kPublicFolder,
                      TargetCase{"ExchangeArchive", ID_EXPORT_EXCHANGE, 1088, nullptr, "Archive Run", "Archive/"},
                      TargetCase{"Office365Mailbox", ID_EXPORT_OFFICE365, 1086, nullptr, "Office Run", ""},
                      TargetCase{"ProfileDefaultStore", ID_EXPORT_PROFILE, 1089, nullptr, "Default Run", ""},
                      kSharedMailbox,
                      TargetCase{"ProfilePstFile", ID_EXPORT_PROFILE, 1086, "", "Pst Run", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The password typed in the panel signs in, not the account's password command: a wrong one fails
// the export with the server's refusal, in which the password is not shown.
TEST_F(MailboxExportWindowTest, AHostedLogonSignsInWithThePasswordTypedInThePanel) {
  AddSources(kMailbox.top);
  const std::vector<std::string> before = Server().Peer(kAlice.user, kAlice.secret, {"list"});
  hostedPassword_ = "not-alices-password";
  Export(kMailbox, false, nullptr, [](CDlgExportError* status) {
    const std::string summary = SummaryOf(status);
    const std::string head =
        "Export Process Failed\n\nExport MSG items into Live Exchange\nTarget Exchange Name :  mail.test.local\n"
        "Mailbox Name :  alice@test.local\n\n";
    EXPECT_EQ(summary.substr(0, head.size()), head);
    EXPECT_NE(summary.find("MAPI_E_LOGON_FAILED"), std::string::npos) << summary;
    EXPECT_NE(summary.find("[AUTHENTICATIONFAILED]"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("not-alices-password"), std::string::npos) << summary;
    EXPECT_EQ(status->GetGrid()->GetNumberRows(), 0);
  });
  EXPECT_EQ(Server().Peer(kAlice.user, kAlice.secret, {"list"}), before);
  hostedPassword_ = kAlice.secret;
  const int total = int(kInboxFiles.size() + kSentFiles.size());
  Export(kMailbox, false, nullptr, [&](CDlgExportError* status) { ExpectCompleted(status, kMailbox, total, total); });
  ExpectTargetHolds(kMailbox);
}

TEST_F(MailboxExportWindowTest, CancelInThePickerStopsTheExportAndWritesNothing) {
  AddSources(kPublicFolder.top);
  const std::vector<std::string> before = Server().Peer(kAlice.user, kAlice.secret, {"list"});
  Export(kPublicFolder, false, [](CDlgPFMailboxSelection& picker) {
    EXPECT_EQ(picker.GetTitle(), "Select Public Folder");
    Boxes().answer = wxID_YES;  // "Do you want to stop the process?"
    Click(picker.FindWindow(wxID_CANCEL));
    Boxes().answer = wxID_NO;
    EXPECT_FALSE(picker.IsModal());
  }, [](CDlgExportError* status) {
    EXPECT_EQ(SummaryOf(status),
              "Export Process Failed\n\nExport MSG items into Live Exchange\nTarget Exchange Name :  mail.test.local\n"
              "Mailbox Name :  alice\n\nProcess stopped by the user.");
    EXPECT_EQ(status->GetGrid()->GetNumberRows(), 0);
  });
  ASSERT_EQ(Boxes().boxes.size(), 1u);
  EXPECT_EQ(Boxes().boxes[0].message, "Do you want to stop the process?");
  EXPECT_EQ(Server().Peer(kAlice.user, kAlice.secret, {"list"}), before);
}

TEST_F(MailboxExportWindowTest, TheProfilesStoreListIsCachedAndServesTheNextExportEvenWhenAStoreHasGone) {
  const CString cache = StoreListCachePath(u"Work");
  AddSources(kSharedMailbox.top);
  const std::vector<wxString> stores = {"alice@test.local", "Online Archive - alice@test.local", "carol@test.local",
                                        "work"};
  Export(kSharedMailbox, false, nullptr, nullptr);
  EXPECT_EQ(shown_, stores);
  std::vector<CString> cached;
  for (const wxString& name : stores) cached.push_back(CString(name.utf8_string()));
  EXPECT_EQ(ReadStoreListCache(cache), cached);

  // Bob shares a folder too: a fresh listing would show his mailbox, the cached list does not.
  // Carol takes hers back: her mailbox, still listed, does not open, and the user chooses again.
  Server().Peer(kBob.user, kBob.secret, {"share", "Bob's Notes", kAlice.user});
  Server().Peer(kCarol.user, kCarol.secret, {"unshare", "Team Reports", kAlice.user});
  TargetCase pst = kSharedMailbox;
  pst.pick = "";
  pst.below = nullptr;
  Export(pst, false, [](CDlgPFMailboxSelection& picker) {
    Choose(picker, "carol@test.local");
    EXPECT_TRUE(picker.IsModal());
  }, nullptr);
  EXPECT_EQ(shown_, stores);
  ASSERT_EQ(Boxes().boxes.size(), 1u);
  EXPECT_NE(Boxes().boxes[0].message.find("\"carol@test.local\""), std::string::npos) << Boxes().boxes[0].message;
  EXPECT_EQ(Boxes().boxes[0].caption, "Drevik Parvello");
  ExpectTargetHolds(pst);
  // Nothing went into carol's folder meanwhile.
  for (const char* folder : {"/Inbox", "/Sent"})
    EXPECT_EQ(Server().Peer(kCarol.user, kCarol.secret, {"count", level_ + folder}), std::vector<std::string>{"3"});
}

// Each screenshot in a process of its own: once the screen has been read, this display shows no
// later drawing.
TEST_F(MailboxExportWindowTest, ScreenshotOfThePickerListingTheServersStores) {
  AddSources(kSharedMailbox.top);
  Export(kSharedMailbox, false, [](CDlgPFMailboxSelection& picker) {
    picker.GetGrid()->SelectRow(2);
    SaveScreenshot(&picker, "mailbox-export-picker.png");
  }, nullptr);
  EXPECT_EQ(shown_, (std::vector<wxString>{"alice@test.local", "Online Archive - alice@test.local", "carol@test.local", "work"}));
}

TEST_F(MailboxExportWindowTest, ScreenshotOfTheStatusDialogAtTheEnd) {
  AddSources(kSharedMailbox.top);
  Export(kSharedMailbox, false, nullptr, [](CDlgExportError* status) {
    EXPECT_TRUE(PumpUntil([&] { return status->IsShownOnScreen(); }));
    SaveScreenshot(status, "mailbox-export-status.png");
  });
  ExpectTargetHolds(kSharedMailbox);
}
