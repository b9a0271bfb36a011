// The GUI thread's message queue runs in the wx loop, also while a modal dialog runs, so a worker
// can send to GUI-thread windows and have functions run there; message boxes asked for on a
// worker appear on the GUI thread with the program's captions.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AppMessages.h"
#include "AppTestEnvironment.h"
#include "CurrentThread.h"
#include "GuiThread.h"
#include "MessageWindow.h"
#include "WindowMessages.h"

namespace {

constexpr UINT kPing = WM_USER + 0x55;

}  // namespace

TEST(GuiThread, WorkerSendsToAGuiWindowWhileAModalDialogRuns) {
  const DWORD guiThread = GetCurrentThreadId();
  std::atomic<DWORD> handledOn{0};
  const HWND window = CreateMessageWindow([&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message != kPing) return 0;
    handledOn = GetCurrentThreadId();
    return LRESULT(wParam * 2);
  });
  std::atomic<LRESULT> answer{0};
  std::thread worker;

  wxDialog dialog(nullptr, wxID_ANY, "modal");
  const int result = RunModal(dialog, [&] {
    worker = std::thread([&] {
      answer = SendMessage(window, kPing, 21, 0);
      RunOnGuiThread([&] { dialog.EndModal(wxID_OK); });
    });
  });
  worker.join();
  DestroyWindow(window);
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(answer.load(), 42);
  EXPECT_EQ(handledOn.load(), guiThread);
}

TEST(GuiThread, SendsToTheWaitingWorkerAreServedWhileItWaits) {
  // The function run for the worker sends back to a window of the worker: the worker serves it
  // while it waits, so neither side blocks for good.
  std::atomic<HWND> workerWindow{NULL_HWND};
  std::atomic<bool> done{false};
  std::atomic<LRESULT> reply{0};
  std::thread worker([&] {
    workerWindow = CreateMessageWindow([](UINT message, WPARAM, LPARAM) -> LRESULT { return message == kPing ? 7 : 0; });
    EXPECT_TRUE(RunOnGuiThread([&] {
      EXPECT_TRUE(IsGuiThread());
      reply = SendMessage(workerWindow, kPing, 0, 0);
    }));
    DestroyWindow(workerWindow);
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(reply.load(), 7);
}

TEST(GuiThread, MessageBoxesFromAWorkerUseTheProgramsCaptions) {
  Boxes().boxes.clear();
  Boxes().answer = wxID_YES;
  std::atomic<bool> done{false};
  std::atomic<bool> confirmed{false};
  std::atomic<int> okAnswer{0};
  std::thread worker([&] {
    okAnswer = AfxMessageBox(u"Done.");
    confirmed = AskConfirmation(u"Go on?");
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  Boxes().answer = wxID_OK;
  EXPECT_EQ(okAnswer.load(), IDOK);
  EXPECT_TRUE(confirmed.load());
  ASSERT_EQ(Boxes().boxes.size(), 2u);
  EXPECT_EQ(Boxes().boxes[0].caption, "Drevik Parvello");
  EXPECT_EQ(Boxes().boxes[0].message, "Done.");
  EXPECT_EQ(Boxes().boxes[1].caption, "Confirmation");
  EXPECT_TRUE(Boxes().boxes[1].style & wxYES_NO);
}

TEST(GuiThread, QuestionClosedWithoutAnswerIsNo) {
  Boxes().answer = wxID_CANCEL;
  EXPECT_FALSE(AskConfirmation(u"Go on?"));
  Boxes().answer = wxID_OK;
}

TEST(GuiThread, ModalDialogRunFromAPostedMessageStillServesTheQueue) {
  // As at start-up: a posted message opens a modal dialog, and while it runs a worker's sends
  // to the GUI thread must still be served.
  std::atomic<LRESULT> answer{0};
  std::atomic<bool> done{false};
  std::thread worker;
  const HWND echo = CreateMessageWindow([](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    return message == kPing ? LRESULT(wParam + 1) : 0;
  });
  const HWND opener = CreateMessageWindow([&](UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message != kPing) return 0;
    wxDialog dialog(nullptr, wxID_ANY, "nested");
    RunModal(dialog, [&] {
      worker = std::thread([&] {
        answer = SendMessage(echo, kPing, 41, 0);
        RunOnGuiThread([&] { dialog.EndModal(wxID_OK); });
      });
    });
    done = true;
    return 0;
  });
  PostMessage(opener, kPing, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  if (worker.joinable()) worker.join();
  DestroyWindow(opener);
  DestroyWindow(echo);
  EXPECT_EQ(answer.load(), 42);
}
