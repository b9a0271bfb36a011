// The password prompt that mail logons without a password command ask: a logon thread asks, the
// dialog shows on the GUI thread, and the answer (or a cancel) reaches the logon thread.
#include <gtest/gtest.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <atomic>
#include <optional>
#include <thread>

#include "AppTestEnvironment.h"
#include "Credentials.h"
#include "MailPasswordPrompt.h"

namespace {

// The texts the dialog shows in its labels.
wxString LabelsOf(wxWindow* window) {
  wxString labels;
  for (wxWindow* child : window->GetChildren()) {
    if (auto* label = dynamic_cast<wxStaticText*>(child)) labels += label->GetLabel();
    labels += LabelsOf(child);
  }
  return labels;
}

// The dialog's entry field.
wxTextCtrl* FieldOf(wxWindow* window) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* field = dynamic_cast<wxTextCtrl*>(child)) return field;
    if (wxTextCtrl* field = FieldOf(child)) return field;
  }
  return nullptr;
}

struct PromptCase {
  const char* name;
  bool answer;
};

class MailPasswordPromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(MailPasswordPromptTest, LogonThreadGetsWhatTheUserTyped) {
  RegisterMailPasswordPrompt();
  wxString shownText;
  WhenShown<wxPasswordEntryDialog>([&](wxPasswordEntryDialog* dialog) {
    shownText = LabelsOf(dialog);
    // As a user: types into the field, then presses OK or Cancel.
    wxTextCtrl* field = FieldOf(dialog);
    ASSERT_NE(field, nullptr);
    field->ChangeValue(wxString::FromUTF8("s3cret pässword"));
    wxCommandEvent press(wxEVT_BUTTON, GetParam().answer ? wxID_OK : wxID_CANCEL);
    dialog->ProcessWindowEvent(press);
  });
  std::optional<mapi::imap::Secret> answer;
  std::atomic<bool> done{false};
  std::thread logon([&] {
    answer = mapi::imap::AskPassword({u"alice@example.com", u"127.0.0.1:9993", 0});
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  logon.join();
  RemoveMailPasswordPrompt();

  EXPECT_NE(shownText.Find("Enter the password of alice@example.com on 127.0.0.1:9993:"), wxNOT_FOUND) << shownText;
  ASSERT_EQ(answer.has_value(), GetParam().answer);
  if (answer) {
    EXPECT_EQ(answer->Value(), "s3cret pässword");
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, MailPasswordPromptTest,
                         ::testing::Values(PromptCase{"Ok", true}, PromptCase{"Cancel", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MailPasswordPromptRemoved, AskingWithoutAPromptGivesNothing) {
  RemoveMailPasswordPrompt();
  EXPECT_FALSE(mapi::imap::AskPassword({u"alice@example.com", u"127.0.0.1:9993", 0}).has_value());
}

}  // namespace
