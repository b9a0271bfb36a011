// The export run into one mailbox of a private Dovecot on this machine:
//
//   mailbox_bench [messages=10000]
//
// 1. The run: the corpus messages under 100 KB (linked into one source folder, cycled to the
//    message count) exported through the run (logon, folder, imports on the slot threads) into
//    one folder, next to the APPEND rate of the same messages through the automation objects
//    from 30 threads at once (as many as the run's slots), measured before and after the run
//    into folders of their own (the server's own rate drifts as its mail grows and with the
//    machine's load: their mean counts, and the ratio to the faster is printed too). Limit: the
//    run reaches at least 80% of it.
// 2. The incremental rerun of the same folder, where the pre-scan finds every item: items a
//    second over the whole run, logon and pre-scan included. Limit: at least 1,000 a second.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AutomationAppend.h"
#include "AutomationClasses.h"
#include "ExportReport.h"
#include "ExportRun.h"
#include "LinkedSource.h"
#include "PSTSession.h"
#include "RunExportToEnd.h"
#include "TargetSession.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kSlots = 30;  // imports in flight in a mailbox run

struct RunFigures {
    double seconds = 0;
    int found = 0, exported = 0, filtered = 0, failed = 0;
};

RunFigures RunIntoMailbox(CPSTSession& readSession, const std::string& source, bool incremental) {
    ST_EXPORT_REPORT report;
    g_pExportReport = &report;
    ST_EXPORT_RUN_START start;
    start.choices.nExportType = EXPORT_TYPE_EXCHANGE;
    start.choices.exchange.strExchangeName = u"localhost";
    start.choices.exchange.strMailbox = u"alice@test.local";
    start.choices.exchange.nTargetKind = TARGET_KIND_MAILBOX;
    start.choices.exchange.bIncremental = incremental;
    ST_MSG_ITEM_FOLDER_INFO record;
    record.strFolderPath = CString(source);
    record.strFolderHierarchy = u"Run";
    start.choices.folders.emplace().push_back(record);
    start.pReadSession = &readSession;
    start.pRunState = std::make_shared<CExportRunState>();
    start.pProgress = std::make_shared<CExportProgress>();
    const Clock::time_point begin = Clock::now();
    RunExportToEnd(std::move(start));
    RunFigures figures;
    figures.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    figures.found = report.nFoundItems;
    figures.exported = report.nProcessedItems;
    for (const ST_PROCESS_FOLDER_REPORT& entry : *report.pFolderReports) {
        figures.filtered += entry.nFilteredItems;
        figures.failed += entry.nFailedItems;
    }
    if (!report.strErrorText.IsEmpty()) std::fprintf(stderr, "run: %s\n", report.strErrorText.ToUtf8().c_str());
    g_pExportReport = nullptr;
    return figures;
}
}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::vector<std::string> files = bench::ReadableSmallCorpusFiles();
    if (files.empty()) {
        std::fprintf(stderr, "no corpus files under %s\n", DP_CORPUS_DIR);
        return 1;
    }
    imaptest::DovecotServer server;
    const fs::path work = fs::path(server.Dir()) / "bench";
    fs::create_directories(work);
    bench::UseAliceOn(server, (work / "drevik-mapi.ini").string());
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);  // the duplicate databases of the rerun
    const std::string source =
        MakeLinkedSource(work / "source", std::vector<fs::path>(files.begin(), files.end()), count);
    mapi::RegisterAutomationClasses();
    CPSTSession readSession;
    CString error;
    if (!readSession.OpenTempPST(CString((work / "scratch.pst").string()), error)) {
        std::fprintf(stderr, "scratch PST: %s\n", error.ToUtf8().c_str());
        return 1;
    }

    const double before = bench::AutomationAppendRate(files, count, kSlots, "Append before");
    const RunFigures run = RunIntoMailbox(readSession, source, false);
    const double after = bench::AutomationAppendRate(files, count, kSlots, "Append after");
    const RunFigures rerun = RunIntoMailbox(readSession, source, true);
    readSession.Close();

    const double append = (before + after) / 2;
    const double runRate = run.exported / run.seconds;
    const double rerunRate = rerun.found / rerun.seconds;
    std::printf("APPEND through the automation objects from %d threads, %d corpus messages (%zu files): %.0f/s "
                "before the run, %.0f/s after\n",
                kSlots, count, files.size(), before, after);
    std::printf("export run into one mailbox: %d of %d exported (%d failed) in %.2f s, %.0f items/s: "
                "%.2f of the APPEND rate (target: at least 0.80; %.2f of the faster)\n",
                run.exported, run.found, run.failed, run.seconds, runRate, runRate / append,
                runRate / std::max(before, after));
    std::printf("incremental rerun, every item found: %d of %d skipped, %d exported in %.2f s, %.0f items/s: "
                "%.2f of 1,000 items/s (target: at least 1)\n",
                rerun.filtered, rerun.found, rerun.exported, rerun.seconds, rerunRate, rerunRate / 1000);
    const bool met = run.exported == count && runRate >= 0.8 * append && rerun.filtered == count &&
                     rerun.exported == 0 && rerunRate >= 1000;
    return met ? 0 : 1;
}
