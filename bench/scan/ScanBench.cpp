// The export scan end to end: ReadFolderItemsForExport over a folder of message files (copies of
// the corpus, made here in a temporary folder) into a receiving window on another thread, as the
// export run hands items to its driver dialog. Reports messages per second, and the share of the
// time spent in the hand-off, found by running the same walk into a window of the walking thread
// (a direct call) and by timing the receiver's handler.
//   scan_bench [count] [corpus folder]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "AutomationClasses.h"
#include "FolderScan.h"
#include "MessageWindow.h"
#include "PSTSession.h"
#include "ScanMessages.h"
#include "WindowMessages.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The corpus files the library reads (the deliberately damaged ones left out), in a fixed order.
std::vector<fs::path> CorpusMessages(const fs::path& corpus) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || entry.path().extension() != ".msg") continue;
        if (name.starts_with("clusterfuzz") || name == "unknown_properties.msg") continue;
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// What the driver dialog does with an item: copy what it keeps, then count it.
struct Receiver {
    std::atomic<int> items{0};
    std::atomic<int64_t> handlerNanoseconds{0};

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CLOSE) {
            PostQuitMessage(0);
            return 0;
        }
        if (message != WM_MSG_ITEM_READ || wParam != MSG_ITEM_FOR_EXPORT || !lParam) return 0;
        Clock::time_point start = Clock::now();
        ST_MSG_ITEM_SUMMARY kept = *reinterpret_cast<const ST_MSG_ITEM_SUMMARY*>(lParam);
        if (!kept.strFilePath.IsEmpty()) ++items;
        handlerNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        return 0;
    }
};

struct Run {
    double seconds = 0;
    int items = 0;
    double handlerSeconds = 0;
};

Run WalkInto(HWND window, Receiver& receiver, const CString& folder, CPSTSession& session) {
    ST_MSG_SCAN_CONTEXT context(&session);
    int before = receiver.items;
    int64_t handlerBefore = receiver.handlerNanoseconds;
    Clock::time_point start = Clock::now();
    ReadFolderItemsForExport(folder, window, &context);
    Run run;
    run.seconds = SecondsSince(start);
    run.items = receiver.items - before;
    run.handlerSeconds = double(receiver.handlerNanoseconds - handlerBefore) / 1e9;
    return run;
}

void Print(const char* name, const Run& run) {
    std::printf("%-34s %6d items  %7.3f s  %8.0f msg/s  (handler %.1f%%)\n", name, run.items, run.seconds,
                run.items / run.seconds, 100.0 * run.handlerSeconds / run.seconds);
}
}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    fs::path corpus = argc > 2 ? argv[2] : DP_CORPUS_DIR;
    std::vector<fs::path> messages = CorpusMessages(corpus);
    if (messages.empty() || count <= 0) {
        std::fprintf(stderr, "no corpus messages in %s\n", corpus.string().c_str());
        return 1;
    }

    std::string pattern = (fs::temp_directory_path() / "scan-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    fs::path work = pattern;
    // The library's defaults, whatever the user's own settings say.
    setenv("DREVIK_MAPI_SETTINGS", (work / "no-settings.ini").c_str(), 1);
    fs::create_directory(work / "in");
    Clock::time_point copyStart = Clock::now();
    uintmax_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%05d.msg", i);
        const fs::path& source = messages[size_t(i) % messages.size()];
        fs::copy_file(source, work / "in" / name);
        bytes += fs::file_size(source);
    }
    std::printf("%d copies of %zu corpus messages (%.1f MB) made in %.1f s\n", count, messages.size(), bytes / 1e6,
                SecondsSince(copyStart));

    mapi::RegisterAutomationClasses();
    CPSTSession session;
    CString error;
    if (!session.OpenTempPST(CString((work / "Tolvane.Pst").string()), error)) {
        std::fprintf(stderr, "scratch PST: %s\n", error.ToUtf8().c_str());
        return 1;
    }
    CString folder((work / "in").string());

    // A warm-up pass over the files, so that both timed walks find them in the page cache.
    Receiver receiver;
    HWND local = CreateMessageWindow([&](UINT m, WPARAM w, LPARAM l) { return receiver.Handle(m, w, l); });
    WalkInto(local, receiver, folder, session);

    std::promise<HWND> windowOfOtherThread;
    std::thread other([&] {
        windowOfOtherThread.set_value(
            CreateMessageWindow([&](UINT m, WPARAM w, LPARAM l) { return receiver.Handle(m, w, l); }));
        MSG msg;
        while (GetMessage(&msg, NULL_HWND, 0, 0) > 0) DispatchMessage(&msg);
    });
    HWND remote = windowOfOtherThread.get_future().get();

    Run acrossThreads = WalkInto(remote, receiver, folder, session);
    Run sameThread = WalkInto(local, receiver, folder, session);
    PostMessage(remote, WM_CLOSE, 0, 0);
    other.join();
    DestroyWindow(local);

    Print("into a window of another thread", acrossThreads);
    Print("into a window of the same thread", sameThread);
    double handOff = std::max(0.0, acrossThreads.seconds - sameThread.seconds + sameThread.handlerSeconds);
    std::printf("hand-off share of the time across threads: %.1f%% (%.1f us per item)\n",
                100.0 * handOff / acrossThreads.seconds, 1e6 * handOff / std::max(1, acrossThreads.items));
    std::printf("end to end: %.0f msg/s (target 1000)\n", acrossThreads.items / acrossThreads.seconds);

    session.Close();
    fs::remove_all(work);
    return 0;
}
