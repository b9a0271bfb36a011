// The kit's message box as it shows on the screen: the icon and buttons of a Windows box of its
// kind, the program's texts with their line breaks, and no minimise or maximise button.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <functional>

#include "AppMessages.h"
#include "AppTestEnvironment.h"

namespace {

struct ShownBox {
  std::vector<std::string> buttons;
  std::string text;
  wxSize iconSize;
  long style = 0;
};

void Collect(wxWindow* window, ShownBox& shown) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* button = dynamic_cast<wxButton*>(child); button && button->IsShown())
      shown.buttons.push_back(button->GetLabelText().utf8_string());
    else if (auto* icon = dynamic_cast<wxStaticBitmap*>(child); icon && icon->IsShown())
      shown.iconSize = icon->GetBitmap().GetSize();
    else if (auto* label = dynamic_cast<wxStaticText*>(child); label && label->IsShown())
      shown.text += (shown.text.empty() ? "" : "\n") + label->GetLabel().utf8_string();
    Collect(child, shown);
  }
}

// Shows the box through the program's message box function and reads it off the screen; the
// box is then answered with `answer`.
ShownBox Show(const std::function<void()>& ask, int answer) {
  ShownBox shown;
  wxTimer reader;
  reader.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    for (wxWindow* top : wxTopLevelWindows) {
      auto* box = dynamic_cast<wxDialog*>(top);
      if (!box || !box->IsModal() || !box->IsShown()) continue;
      reader.Stop();
      shown.style = box->GetWindowStyleFlag();
      Collect(box, shown);
      box->EndModal(answer);
      return;
    }
  });
  reader.Start(100);
  Boxes().showBoxes = true;
  ask();
  Boxes().showBoxes = false;
  return shown;
}

}  // namespace

TEST(MessageBox, ShowsTheIconAndButtonsOfItsKindOnScreen) {
  Boxes().boxes.clear();
  ShownBox information = Show([] { AfxMessageBox(u"First line.\n\rSecond line."); }, wxID_OK);
  EXPECT_EQ(information.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(information.text, "First line.\nSecond line.");
  EXPECT_GE(information.iconSize.x, 16);
  EXPECT_FALSE(information.style & (wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER));

  bool yes = false;
  ShownBox question = Show([&] { yes = AskConfirmation(u"Go on?"); }, wxID_YES);
  EXPECT_TRUE(yes);
  ASSERT_EQ(question.buttons.size(), 2u);
  EXPECT_EQ(question.text, "Go on?");
  EXPECT_GE(question.iconSize.x, 16);
  EXPECT_FALSE(question.style & (wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER));
  // What was asked of the toolkit: the exclamation mark for information, the question mark for
  // questions.
  for (const RecordedBox& box : Boxes().boxes) {
    if (box.message == "Go on?") {
      EXPECT_TRUE(box.style & wxICON_QUESTION);
    } else if (box.message.starts_with("First line.")) {
      EXPECT_TRUE(box.style & wxICON_WARNING);
    }
  }
}
