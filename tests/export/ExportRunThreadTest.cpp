// Stop and pause landed inside each window of a run, through the run's hooks, and a user
// changing the state at random while a run goes on.
#include <chrono>
#include <random>
#include <thread>

#include "CurrentThread.h"
#include "ExportRunFixture.h"

namespace {
using namespace export_run_test;

enum class Window { TargetOpened, FolderStart, FolderPrepared, ThirdItem, WorkerDone };

struct StateCase {
    const char* name;
    Window window;
    int foundAfterStop;  // items found when Stop lands there; -1: all
    size_t foldersAfterStop;
};

class ExportRunThreadTest : public ExportRunFixture, public ::testing::WithParamInterface<StateCase> {
protected:
    ST_EXPORT_SNAPSHOT Choices() {
        ST_EXPORT_SNAPSHOT choices;
        choices.nExportType = EXPORT_TYPE_EML;
        choices.eml.strTargetFolder = CString(folder.Path("eml-" + std::to_string(++runs)));
        choices.folders.emplace();
        choices.folders->push_back(Folder(inbox, u"Inbox"));
        choices.folders->push_back(Folder(sub, u"Inbox\\Sub"));
        return choices;
    }

    // Hooks that call `act` once, in the window of the case.
    static ST_EXPORT_RUN_HOOKS HooksAt(Window window, std::function<void()> act) {
        ST_EXPORT_RUN_HOOKS hooks;
        auto once = std::make_shared<bool>(false);
        auto fire = [once, act] {
            if (!*once) {
                *once = true;
                act();
            }
        };
        auto items = std::make_shared<int>(0);
        switch (window) {
            case Window::TargetOpened: hooks.onTargetOpened = fire; break;
            case Window::FolderStart: hooks.onFolderStart = [fire](const CString&) { fire(); }; break;
            case Window::FolderPrepared: hooks.onFolderPrepared = [fire](const CString&) { fire(); }; break;
            case Window::ThirdItem: hooks.onItem = [fire, items](const CString&) { if (++*items == 3) fire(); }; break;
            case Window::WorkerDone: hooks.onWorkerDone = fire; break;
        }
        return hooks;
    }

    int Total() const { return int(kNotes.size()) * 2; }
    void SetUp() override {
        ExportRunFixture::SetUp();
        inbox = Source("Inbox", kNotes);
        sub = Source("Inbox/Sub", kNotes);
    }

    std::string inbox, sub;
    int runs = 0;
};

TEST_P(ExportRunThreadTest, StopEndsTheRunWhereItLands) {
    const StateCase& c = GetParam();
    for (int round = 0; round < 3; ++round) {
        runState->Set(EXPORT_RUN);
        ASSERT_TRUE(Run(Choices(), HooksAt(c.window, [this] { runState->Set(EXPORT_STOP); })));
        EXPECT_EQ(report.nFoundItems, c.foundAfterStop < 0 ? Total() : c.foundAfterStop);
        EXPECT_EQ(report.nProcessedItems, report.nFoundItems);
        EXPECT_EQ(report.pFolderReports->size(), c.foldersAfterStop);
        EXPECT_TRUE(progress->Read().bFinished);
    }
}

TEST_P(ExportRunThreadTest, PauseHoldsTheRunUntilResumed) {
    const StateCase& c = GetParam();
    runState->Set(EXPORT_RUN);
    std::thread resumer;
    std::atomic<int> foundWhilePaused{-1};
    ASSERT_TRUE(Run(Choices(), HooksAt(c.window, [&] {
        runState->Set(EXPORT_PAUSE);
        resumer = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const int before = g_nFoundItems;
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            foundWhilePaused = g_nFoundItems - before;
            runState->Set(EXPORT_RUN);
        });
    })));
    resumer.join();
    EXPECT_EQ(foundWhilePaused.load(), 0);
    EXPECT_EQ(report.nFoundItems, Total());
    EXPECT_EQ(report.nProcessedItems, Total());
    EXPECT_EQ(report.pFolderReports->size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Windows, ExportRunThreadTest,
                         ::testing::Values(StateCase{"TargetOpened", Window::TargetOpened, 0, 0},
                                           StateCase{"FolderStart", Window::FolderStart, 0, 1},
                                           StateCase{"FolderPrepared", Window::FolderPrepared, 0, 1},
                                           StateCase{"ThirdItem", Window::ThirdItem, 3, 1},
                                           StateCase{"WorkerDone", Window::WorkerDone, -1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportRunFixture, AUserTogglingPauseAndStopAtRandomNeverLosesCount) {
    const std::string inbox = Source("Inbox", kNotes, 3);
    for (int round = 0; round < 4; ++round) {
        runState->Set(EXPORT_RUN);
        std::atomic<bool> finished{false};
        std::thread user([&] {
            std::mt19937 random{unsigned(round)};
            while (!finished) {
                runState->Set(random() % 3 == 0 ? EXPORT_PAUSE : EXPORT_RUN);
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 5));
            }
        });
        ST_EXPORT_SNAPSHOT choices;
        choices.eml.strTargetFolder = CString(folder.Path("eml-" + std::to_string(round)));
        choices.folders.emplace().push_back(Folder(inbox, u"Inbox"));
        std::thread stopper([&] {
            // The user stops in the end, whatever the toggling did.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            finished = true;
            user.join();
            runState->Set(EXPORT_STOP);
        });
        ASSERT_TRUE(Run(std::move(choices)));
        stopper.join();
        const ST_PROCESS_FOLDER_REPORT& entry = report.pFolderReports->front();
        EXPECT_EQ(report.nProcessedItems, entry.GetExportedCount());
        EXPECT_EQ(report.nFoundItems, entry.nTotalItems);
        EXPECT_EQ(int(FilesBelow(folder.Path("eml-" + std::to_string(round)), ".eml").size()), report.nProcessedItems);
    }
}

}  // namespace
