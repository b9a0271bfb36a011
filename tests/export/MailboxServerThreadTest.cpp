// A mailbox export whose server goes away during the run: every wait of the run is bounded, the
// items not saved are counted failed with the network error, nothing is counted saved that the
// server does not hold, and after a Stop by the user no import tries again.
#include <signal.h>

#include <mutex>
#include <thread>

#include "MailboxServerFixture.h"

namespace {
using namespace mailbox_server_test;
using Clock = std::chrono::steady_clock;

class MailboxServerThreadTest : public MailboxServerFixture {
protected:
    // Every item is either saved (and on the server, once) or failed with a network error.
    void ExpectSavedOnServerAndTheRestFailed(imaptest::DovecotServer& server, const std::string& mailbox, int total) {
        EXPECT_EQ(report.nFoundItems, total);
        EXPECT_EQ(report.nProcessedItems + Failed(), total);
        EXPECT_GT(Failed(), 0);
        for (const ST_ITEM_ERROR& error : Errors())
            EXPECT_NE(error.strErrorText.ToUtf8().find("MAPI_E_NETWORK_ERROR"), std::string::npos)
                << error.strErrorText.ToUtf8();
        server.Start();
        const std::vector<std::string> stored = Names(StampsOnServer(server, kAlice, mailbox));
        EXPECT_TRUE(std::adjacent_find(stored.begin(), stored.end()) == stored.end());
        const std::vector<std::string> exported = Exported();
        EXPECT_TRUE(std::includes(stored.begin(), stored.end(), exported.begin(), exported.end()));
    }
};

// Hooks that let the first `tries` import tries through and hold every later one until `act`
// (which runs once, on the slot thread that gets there first) has returned.
ST_EXPORT_RUN_HOOKS AfterTries(int tries, std::function<void()> act, std::atomic<int>& counted) {
    auto once = std::make_shared<std::once_flag>();
    ST_EXPORT_RUN_HOOKS hooks;
    hooks.onImportTry = [=, &counted](const CString&, int) {
        if (++counted > tries) std::call_once(*once, act);
    };
    return hooks;
}

TEST_F(MailboxServerThreadTest, AServerStoppedMidRunFailsTheRestWithTheNetworkError) {
    imaptest::DovecotServer own;
    UseServer(own, 2);
    const std::string source = Source("Stopped", kNotes, 8);
    const int total = int(FilesIn(source).size());
    std::atomic<int> tries{0};
    const Clock::time_point begin = Clock::now();
    ASSERT_TRUE(Run(Choices(kAlice, {{source, u"Stopped"}}), AfterTries(10, [&] { own.Stop(); }, tries)));
    // Each of the items left fails its six tries at once: the server refuses the connection.
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(120));
    EXPECT_LE(report.nProcessedItems, 10);
    EXPECT_EQ(tries.load(), report.nProcessedItems + 6 * Failed());
    ExpectSavedOnServerAndTheRestFailed(own, "Stopped", total);
}

// Holds every process of a server (SIGSTOP), so that it takes connections and answers nothing;
// SIGCONT lets them go on. Each process is signalled before its children are looked for, so
// that a held process starts no child that would be missed.
void Freeze(const imaptest::DovecotServer& server, int signal) {
    std::ifstream pidFile(server.Dir() + "/run/master.pid");
    int master = 0;
    pidFile >> master;
    std::vector<int> family{master};
    kill(master, signal);
    for (size_t at = 0; at < family.size(); ++at)
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state;
            int parent = 0;
            rest >> state >> parent;
            if (parent != family[at]) continue;
            kill(std::stoi(name), signal);
            family.push_back(std::stoi(name));
        }
}

TEST_F(MailboxServerThreadTest, AStopWhileTheServerHangsStartsNoFurtherTryAndEveryWaitIsBounded) {
    imaptest::DovecotServer own;
    UseServer(own, 1);
    const std::string source = Source("Hung", kNotes, 8);
    const int total = int(FilesIn(source).size());
    std::atomic<int> tries{0};
    std::atomic<int> triesAtStop{-1};
    std::atomic<int64_t> stoppedAt{0};
    std::thread user([&] {
        // Every slot busy with the server that does not answer, the next item waiting for one.
        WaitFor([] { return g_nFoundItems - g_nProcessedItems >= 31; }, std::chrono::seconds(30));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        triesAtStop = tries.load();
        stoppedAt = Clock::now().time_since_epoch().count();
        runState->Set(EXPORT_STOP);
    });
    ASSERT_TRUE(Run(Choices(kAlice, {{source, u"Hung"}}), AfterTries(10, [&] { Freeze(own, SIGSTOP); }, tries)));
    const Clock::time_point endedAt = Clock::now();
    user.join();
    Freeze(own, SIGCONT);
    own.Stop();
    // No try begins after the stop; the calls already made end within their time-outs (each
    // import under way waits out at most one, and one reconnect).
    EXPECT_EQ(tries.load(), triesAtStop.load());
    EXPECT_LT(endedAt - Clock::time_point(Clock::duration(stoppedAt.load())), std::chrono::seconds(30 * 2 + 10));
    EXPECT_LT(report.nFoundItems, total);
    EXPECT_LE(report.nProcessedItems, 10);
    ExpectSavedOnServerAndTheRestFailed(own, "Hung", report.nFoundItems);
}

}  // namespace
