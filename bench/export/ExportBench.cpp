// The export run end to end, over folders of corpus messages (linked, not copied, into a
// temporary folder), to EML files and to a PST file:
//  - the run's time next to the scan and the writes alone: the same scan handing each item
//    straight to the same conversion, or import with its item-log row, on one thread; the
//    faster of two rounds each; limit: the run adds at most 15%;
//  - the EML and PST rates next to the scan rate and to the disk's own rate of fsync pairs;
//  - the cost per item over the first and the last 1,000 items of runs of 10,000 and 50,000
//    items, also with every message having one subject (limit: last / first under 1.2);
//  - resident memory growth between item 1,000 and the last item, the larger of the two rounds
//    (limit 10 MB), next to that of the scan and writes alone (the engines' own share);
//  - a run into a mailbox (an in-memory store of the automation library, small messages), whose
//    imports run on slot threads, next to the same scan importing each item on one thread, and
//    an incremental rerun that finds every item already there (limit: 1,000 items/s).
//   export_bench [count] [long count] [corpus folder]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AutomationClasses.h"
#include "ExportItemLog.h"
#include "ExportReport.h"
#include "ExportRun.h"
#include "FolderScan.h"
#include "LinkedSource.h"
#include "MessageWindow.h"
#include "PSTSession.h"
#include "RunExportToEnd.h"
#include "ScanMessages.h"
#include "TargetFolderContext.h"
#include "TargetSession.h"
#include "TestingHooks.h"
#include "WindowMessages.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The corpus messages the library reads (the deliberately damaged ones left out), smallest
// `maxBytes` only when given.
std::vector<fs::path> CorpusMessages(const fs::path& corpus, uintmax_t maxBytes = 0) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || entry.path().extension() != ".msg") continue;
        if (name.starts_with("clusterfuzz") || name == "unknown_properties.msg") continue;
        if (maxBytes && entry.file_size() > maxBytes) continue;
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

long ResidentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What one run measured.
struct RunFigures {
    double seconds = 0;
    int items = 0;
    double firstCost = 0, lastCost = 0;  // seconds per item over the first and the last 1,000 items
    long residentGrowthKb = 0;           // from item 1,000 to the end
};

RunFigures RunExport(CPSTSession& readSession, ST_EXPORT_SNAPSHOT choices, int count) {
    ST_EXPORT_REPORT report;
    g_pExportReport = &report;
    RunFigures figures;
    std::vector<Clock::time_point> marks(size_t(count) + 1);
    long residentAtThousand = 0;
    ST_EXPORT_RUN_START start;
    start.choices = std::move(choices);
    start.pReadSession = &readSession;
    start.pRunState = std::make_shared<CExportRunState>();
    start.pProgress = std::make_shared<CExportProgress>();
    int seen = 0;
    start.hooks.onItem = [&](const CString&) {
        if (seen <= count) marks[size_t(seen)] = Clock::now();
        if (++seen == 1000) residentAtThousand = ResidentKilobytes();
    };
    const Clock::time_point begin = Clock::now();
    RunExportToEnd(std::move(start));
    figures.seconds = SecondsSince(begin);
    figures.items = report.nProcessedItems;
    const int window = std::min(1000, count / 2);
    if (seen >= count && window > 0) {
        figures.firstCost = std::chrono::duration<double>(marks[size_t(window)] - marks[0]).count() / window;
        figures.lastCost =
            std::chrono::duration<double>(marks[size_t(count - 1)] - marks[size_t(count - 1 - window)]).count() / window;
    }
    figures.residentGrowthKb = ResidentKilobytes() - residentAtThousand;
    g_pExportReport = nullptr;
    return figures;
}

ST_EXPORT_SNAPSHOT EmlChoices(const std::string& source, const fs::path& target) {
    ST_EXPORT_SNAPSHOT choices;
    choices.nExportType = EXPORT_TYPE_EML;
    choices.eml.strTargetFolder = CString(target.string());
    ST_MSG_ITEM_FOLDER_INFO record;
    record.strFolderPath = CString(source);
    record.strFolderHierarchy = u"Inbox";
    choices.folders.emplace().push_back(record);
    return choices;
}

ST_EXPORT_SNAPSHOT PstChoices(const std::string& source, const fs::path& target) {
    ST_EXPORT_SNAPSHOT choices = EmlChoices(source, target);
    choices.nExportType = EXPORT_TYPE_PST;
    choices.pst.strTargetFolder = CString(target.string());
    choices.pst.strFileName = u"Bench";
    choices.pst.strStoreName = u"Bench";
    return choices;
}

// The scan alone, into a window of another thread as in a run.
double ScanAlone(CPSTSession& readSession, const std::string& source, int& items) {
    HWND receiver = NULL_HWND;
    std::atomic<bool> ready{false};
    std::atomic<int> received{0};
    std::thread owner([&] {
        receiver = CreateMessageWindow([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_CLOSE) PostQuitMessage(0);
            if (message == WM_MSG_ITEM_READ && wParam == MSG_ITEM_FOR_EXPORT && lParam) ++received;
            return 0;
        });
        ready = true;
        MSG msg;
        while (GetMessage(&msg, NULL_HWND, 0, 0) > 0) DispatchMessage(&msg);
    });
    while (!ready) std::this_thread::yield();
    ST_MSG_SCAN_CONTEXT context(&readSession);
    const Clock::time_point begin = Clock::now();
    ReadFolderItemsForExport(CString(source), receiver, &context);
    const double seconds = SecondsSince(begin);
    PostMessage(receiver, WM_CLOSE, 0, 0);
    owner.join();
    items = received;
    return seconds;
}

// The scan and the writes alone: their time, and the resident memory they add from item 1,000 on.
struct WriteFigures {
    double seconds = 0;
    long residentGrowthKb = 0;
};

// The scan of the folder into a window of this thread (a direct call), whose handler calls `write`
// with each item's file: the run's work without its threads, messages, filter and report.
template <class Write>
WriteFigures ScanAndWrite(CPSTSession& readSession, const std::string& source, Write&& write) {
    WriteFigures figures;
    long residentAtThousand = 0;
    int written = 0;
    HWND window = CreateMessageWindow([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != WM_MSG_ITEM_READ || wParam != MSG_ITEM_FOR_EXPORT || !lParam) return 0;
        write(fs::path(reinterpret_cast<const ST_MSG_ITEM_SUMMARY*>(lParam)->strFilePath.ToUtf8()));
        if (++written == 1000) residentAtThousand = ResidentKilobytes();
        return 0;
    });
    ST_MSG_SCAN_CONTEXT context(&readSession);
    const Clock::time_point begin = Clock::now();
    ReadFolderItemsForExport(CString(source), window, &context);
    figures.seconds = SecondsSince(begin);
    figures.residentGrowthKb = ResidentKilobytes() - residentAtThousand;
    DestroyWindow(window);
    return figures;
}

WriteFigures EmlScanAndWrites(CPSTSession& readSession, const std::string& source, const fs::path& target) {
    fs::create_directories(target);
    CString error;
    return ScanAndWrite(readSession, source, [&](const fs::path& file) {
        readSession.ConvertMsgToEml(CString(file.string()), CString((target / file.stem()).string() + ".eml"), error);
    });
}

// The imports and their rows in the item log, as a run writes them.
WriteFigures PstScanAndWrites(CPSTSession& readSession, const std::string& source, const fs::path& target) {
    fs::create_directories(target);
    CPSTSession session;
    CExportItemLog itemLog;
    CString error;
    const CString folder(target.string()), path((target / "Alone.pst").string());
    const Clock::time_point begin = Clock::now();
    itemLog.BindDll();
    session.OpenTargetPST(path, u"Alone", error, 0, TRUE, CString());
    itemLog.SaveLastExport(folder, path, u"Alone", CString(), 0);
    itemLog.Open(folder, u"Alone", false);
    session.SelectTargetFolder(CString(u"Inbox") + FOLDER_PATH_SEPARATOR, CString(u"IPM.Note") + FOLDER_PATH_SEPARATOR,
                               error);
    WriteFigures figures = ScanAndWrite(readSession, source, [&](const fs::path& file) {
        const CString item(file.string());
        if (session.ImportMsgFile(item, CString(), error)) itemLog.LogItem(item, u"ItemLog");
    });
    session.Close();
    itemLog.Close();
    itemLog.ReleaseDll();
    figures.seconds = SecondsSince(begin);
    return figures;
}

// An empty mailbox: the in-memory stores made so far are dropped (they would hold every round's
// items until the end).
void UseNewMailbox(const fs::path& root) {
    mapi::testing::ResetTestingHooks();
    std::ofstream(root / "mailbox.ini") << "[account bench@example.com]\nstore = memory:bench\n";
    setenv("DREVIK_MAPI_SETTINGS", (root / "mailbox.ini").c_str(), 1);
}

ST_EXPORT_SNAPSHOT MailboxChoices(const std::string& source, bool incremental) {
    ST_EXPORT_SNAPSHOT choices = EmlChoices(source, fs::path());
    choices.nExportType = EXPORT_TYPE_EXCHANGE;
    choices.exchange.strExchangeName = u"bench";
    choices.exchange.strMailbox = u"bench@example.com";
    choices.exchange.bIncremental = incremental;
    return choices;
}

// The imports, each stamped with its file, as a run makes them, on one thread.
WriteFigures MailboxScanAndWrites(CPSTSession& readSession, const std::string& source) {
    CTargetSession session;
    CString error;
    const Clock::time_point begin = Clock::now();
    session.LogonExchangeMailbox(u"bench", u"bench@example.com", error, 0);
    session.PrepareTargetFolder(CString(u"Inbox") + FOLDER_PATH_SEPARATOR, CString(u"IPM.Note") + FOLDER_PATH_SEPARATOR,
                                error);
    WriteFigures figures = ScanAndWrite(readSession, source, [&](const fs::path& file) {
        const CString item(file.string());
        session.ImportMsgFile(item, item, error);
    });
    session.Release();
    figures.seconds = SecondsSince(begin);
    return figures;
}

void MailboxFigures(CPSTSession& readSession, const fs::path& root, const std::string& source, int count) {
    WriteFigures alone;
    RunFigures run, rerun;
    for (int round = 0; round < 2; ++round) {
        UseNewMailbox(root);
        const WriteFigures writes = MailboxScanAndWrites(readSession, source);
        UseNewMailbox(root);
        const RunFigures exported = RunExport(readSession, MailboxChoices(source, false), count);
        const RunFigures again = RunExport(readSession, MailboxChoices(source, true), count);
        if (round == 0 || writes.seconds < alone.seconds) alone = writes;
        if (round == 0 || exported.seconds < run.seconds) run = exported;
        if (round == 0 || again.seconds < rerun.seconds) rerun = again;
    }
    std::printf("Mailbox imports by hand      %6d items  %7.2f s  %7.0f items/s\n", count, alone.seconds,
                count / alone.seconds);
    std::printf("Mailbox run                  %6d items  %7.2f s  %7.0f items/s: run / (scan and imports) %.2f\n",
                run.items, run.seconds, run.items / run.seconds, run.seconds / alone.seconds);
    std::printf("Mailbox rerun, all found     %6d items  %7.2f s  %7.0f items/s (limit 1000), exported %d\n", count,
                rerun.seconds, count / rerun.seconds, rerun.items);
}

// Pairs of a small file write made durable and its folder entry made durable, per second.
double FsyncPairsPerSecond(const fs::path& folder) {
    fs::create_directories(folder);
    const int pairs = 200;
    const std::string block(4096, 'x');
    const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const Clock::time_point begin = Clock::now();
    for (int i = 0; i < pairs; ++i) {
        const int file = open((folder / std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (write(file, block.data(), block.size()) < 0) std::perror("write");
        fsync(file);
        close(file);
        fsync(directory);
    }
    const double seconds = SecondsSince(begin);
    close(directory);
    return pairs / seconds;
}

void PrintFlatness(const char* name, const RunFigures& figures) {
    std::printf("%-28s %6d items  %7.2f s  %7.0f items/s  per item first %.0f us, last %.0f us: ratio %.2f (limit 1.2)"
                "  resident growth %.1f MB (limit 10)\n",
                name, figures.items, figures.seconds, figures.items / figures.seconds, figures.firstCost * 1e6,
                figures.lastCost * 1e6, figures.firstCost > 0 ? figures.lastCost / figures.firstCost : 0.0,
                figures.residentGrowthKb / 1024.0);
}
}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int longCount = argc > 2 ? std::atoi(argv[2]) : 50000;
    const fs::path corpus = argc > 3 ? argv[3] : DP_CORPUS_DIR;
    const std::vector<fs::path> messages = CorpusMessages(corpus);
    if (messages.empty()) {
        std::fprintf(stderr, "no corpus messages in %s\n", corpus.string().c_str());
        return 1;
    }
    const fs::path root = fs::temp_directory_path() / ("export-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    setenv("DREVIK_MAPI_SETTINGS", (root / "none.ini").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);  // the duplicate databases of the mailbox reruns
    mapi::RegisterAutomationClasses();
    CPSTSession readSession;
    CString error;
    if (!readSession.OpenTempPST(CString((root / "scratch.pst").string()), error)) {
        std::fprintf(stderr, "scratch PST: %s\n", error.ToUtf8().c_str());
        return 1;
    }

    const std::string source = MakeLinkedSource(root / "source", messages, count);
    int scanned = 0;
    const double scan = std::min(ScanAlone(readSession, source, scanned), ScanAlone(readSession, source, scanned));
    std::printf("scan alone                   %6d items  %7.2f s  %7.0f items/s\n", scanned, scan, scanned / scan);
    const double fsyncRate = FsyncPairsPerSecond(root / "fsync");
    std::printf("disk                         %.0f fsync pairs/s\n", fsyncRate);

    struct Target {
        const char* name;
        std::function<WriteFigures()> scanAndWrites;
        std::function<ST_EXPORT_SNAPSHOT()> choices;
    };
    const Target targets[] = {
        {"EML", [&] { return EmlScanAndWrites(readSession, source, root / "eml-alone"); },
         [&] { return EmlChoices(source, root / "eml-run"); }},
        {"PST", [&] { return PstScanAndWrites(readSession, source, root / "pst-alone"); },
         [&] { return PstChoices(source, root / "pst-run"); }},
    };
    // Two rounds of each, the faster kept, so that a moment of the disk's own doesn't decide.
    for (const Target& target : targets) {
        WriteFigures alone;
        RunFigures run;
        for (int round = 0; round < 2; ++round) {
            const WriteFigures writes = target.scanAndWrites();
            const RunFigures exported = RunExport(readSession, target.choices(), count);
            const long growth = std::max(alone.residentGrowthKb, writes.residentGrowthKb);
            if (round == 0 || writes.seconds < alone.seconds) alone = writes;
            alone.residentGrowthKb = growth;
            const long runGrowth = std::max(run.residentGrowthKb, exported.residentGrowthKb);
            if (round == 0 || exported.seconds < run.seconds) run = exported;
            run.residentGrowthKb = runGrowth;
            fs::remove_all(root / "eml-alone");
            fs::remove_all(root / "eml-run");
            fs::remove_all(root / "pst-alone");
            fs::remove_all(root / "pst-run");
        }
        const double rate = run.items / run.seconds;
        std::printf("%s scan and writes by hand     %7.2f s  resident growth %.1f MB\n", target.name, alone.seconds,
                    alone.residentGrowthKb / 1024.0);
        std::printf("%s run                 %6d items  %7.2f s  %7.0f items/s: run / (scan and writes) %.2f (limit 1.15),"
                    " rate / scan rate %.2f, rate / fsync pairs %.2f\n",
                    target.name, run.items, run.seconds, rate, run.seconds / alone.seconds, rate / (scanned / scan),
                    rate / fsyncRate);
        PrintFlatness((std::string(target.name) + " run, " + std::to_string(count)).c_str(), run);
    }

    // Long runs of the smaller messages, to keep the disk use down.
    const std::vector<fs::path> small = CorpusMessages(corpus, 64 * 1024);
    // The mailbox keeps its items in memory: small messages too.
    const std::string mailboxSource = MakeLinkedSource(root / "mailbox", small, count);
    MailboxFigures(readSession, root, mailboxSource, count);
    UseNewMailbox(root);
    setenv("DREVIK_MAPI_SETTINGS", (root / "none.ini").c_str(), 1);
    fs::remove_all(root / "mailbox");
    const std::string longSource = MakeLinkedSource(root / "long", small, longCount);
    PrintFlatness(("EML run, " + std::to_string(longCount)).c_str(),
                  RunExport(readSession, EmlChoices(longSource, root / "eml-long"), longCount));
    fs::remove_all(root / "eml-long");
    PrintFlatness(("PST run, " + std::to_string(longCount)).c_str(),
                  RunExport(readSession, PstChoices(longSource, root / "pst-long"), longCount));
    fs::remove_all(root / "pst-long");
    fs::remove_all(root / "long");
    const std::string sameSource = MakeLinkedSource(root / "same", {small.front()}, longCount);
    PrintFlatness(("EML run, one subject, " + std::to_string(longCount)).c_str(),
                  RunExport(readSession, EmlChoices(sameSource, root / "eml-same"), longCount));

    readSession.Close();
    fs::remove_all(root);
    return 0;
}
