// The run state shared by the dialog and a run, and the progress model the window reads.
#include <gtest/gtest.h>

#include <thread>

#include "ExportProgress.h"
#include "ExportRunState.h"

namespace {

TEST(ExportRunState, CopiesFollowTheUserWhileRegisteredAndStartAtTheCurrentState) {
    auto state = std::make_shared<CExportRunState>();
    state->Set(EXPORT_PAUSE);
    std::atomic<int> first{-1}, second{-1};
    {
        CExportRunState::CRegistration a = CExportRunState::Register(state, first);
        EXPECT_EQ(first.load(), EXPORT_PAUSE);  // a copy made during a pause is paused
        CExportRunState::CRegistration b = CExportRunState::Register(state, second);
        state->Set(EXPORT_STOP);
        EXPECT_EQ(first.load(), EXPORT_STOP);
        EXPECT_EQ(second.load(), EXPORT_STOP);
        // A part of the run stops its own copy; the next resynchronisation brings the user's back.
        second = EXPORT_STOP;
        state->Set(EXPORT_RUN);
        second = EXPORT_STOP;
        state->Resynchronise();
        EXPECT_EQ(second.load(), EXPORT_RUN);
        CExportRunState::CRegistration moved = std::move(b);
        state->Set(EXPORT_PAUSE);
        EXPECT_EQ(second.load(), EXPORT_PAUSE);
    }
    // Gone copies are never written again.
    first = 7;
    state->Set(EXPORT_RUN);
    EXPECT_EQ(first.load(), 7);
    EXPECT_EQ(state->Get(), EXPORT_RUN);
}

TEST(ExportRunState, SettingWhileCopiesComeAndGoIsSafe) {
    auto state = std::make_shared<CExportRunState>();
    std::atomic<bool> done{false};
    std::thread user([&] {
        for (int i = 0; !done; ++i) state->Set(i % 3);
    });
    for (int i = 0; i < 2000; ++i) {
        std::atomic<int> copy{-1};
        CExportRunState::CRegistration registration = CExportRunState::Register(state, copy);
        EXPECT_GE(copy.load(), 0);
    }
    done = true;
    user.join();
}

TEST(ExportProgress, ItemBarCyclesAndTextsAndVersions) {
    CExportProgress progress;
    uint64_t seen = 0;
    ST_EXPORT_PROGRESS_VIEW view;
    EXPECT_FALSE(progress.ReadIfChanged(seen, view));
    for (int i = 0; i < 19; ++i) progress.AdvanceItemBar();
    EXPECT_EQ(progress.Read().nItemBar, 95);
    progress.AdvanceItemBar();
    EXPECT_EQ(progress.Read().nItemBar, 2);
    progress.AdvanceItemBar();
    EXPECT_EQ(progress.Read().nItemBar, 7);

    progress.SetFolderLines(u"/src/Inbox", u"Inbox\\Sub");
    progress.SetItemCount(12, 10);
    ASSERT_TRUE(progress.ReadIfChanged(seen, view));
    EXPECT_FALSE(progress.ReadIfChanged(seen, view));
    EXPECT_EQ(GetFolderLineText(view), u"MSG Files Folder Name:\t/src/Inbox");
    EXPECT_EQ(GetHierarchyLineText(view), u"Folder Hierarchy:\tInbox\\Sub");
    EXPECT_EQ(GetItemCountText(view), u"Process 10 of 12 Item");

    progress.MarkFinished();
    ASSERT_TRUE(progress.ReadIfChanged(seen, view));
    EXPECT_TRUE(view.bFinished);
    progress.Reset();
    ASSERT_TRUE(progress.ReadIfChanged(seen, view));
    EXPECT_FALSE(view.bFinished);
    EXPECT_EQ(view.nItemBar, 0);
    EXPECT_EQ(view.strFolder, u"");
}

}  // namespace
