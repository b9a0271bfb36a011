// Mailbox stores over IMAP against a private Dovecot on this machine:
//
//   imap_bench [messages=10000] [pre-scan messages=100000] [threads=30]
//
// 1. APPEND rate: the corpus messages under 100 KB, repeated to the message count, imported into
//    one folder through the automation objects (add, import, note flag, stamp, save) from as many
//    threads at once as the export run uses, side by side with mbsync (Debian isync) pushing the
//    same messages, as .eml files of a Maildir, into another folder of the same server. Prints
//    both rates and their ratio (ours / mbsync), and the rate of one thread alone.
// 2. Pre-scan: a folder of stamped messages (put in place by doveadm, not timed) read the way
//    the pre-scan does (item count, stamp tag, contents table, rows in batches of 5285), twice (a
//    fresh folder, then one whose header fields the server has cached). Prints the times against
//    the limit of 3 s.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AutomationAppend.h"
#include "DovecotServer.h"
#include "EmlWriter.h"
#include "MsgReader.h"
#include "OleDispatchDriver.h"

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

using bench::IntOf;
using bench::LoggedOnRoot;
using bench::Object;
using bench::SubFolder;

VARIANT Text(const std::string& s) { return MakeVariantText(CString(s)); }
VARIANT Int(int32_t n) { return MakeVariantI4(n); }

int Run(const std::string& command) { return std::system(command.c_str()); }

double MbsyncAppendRate(const imaptest::DovecotServer& server, const std::vector<std::string>& files, int count,
                        const std::string& work) {
    std::string maildir = work + "/maildir/BenchPeer";
    for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(maildir + "/" + sub);
    std::vector<std::string> emls;
    for (const std::string& path : files) emls.push_back(mapi::MessageToMime(mapi::ReadMsgFile(path)));
    for (int i = 0; i < count; ++i)
        std::ofstream(maildir + "/cur/" + std::to_string(i) + ".bench:2,S", std::ios::binary) << emls[size_t(i) % emls.size()];
    std::string config = work + "/mbsyncrc";
    std::ofstream(config) << "IMAPAccount bench\nHost localhost\nPort " << server.Port()
                          << "\nUser alice@test.local\nPass alice-pw\nSSLType IMAPS\nCertificateFile " << server.CaFile()
                          << "\n\nIMAPStore remote\nAccount bench\n\nMaildirStore local\nPath " << work
                          << "/maildir/\nInbox " << work << "/maildir/INBOX\n\nChannel push\nFar :remote:\nNear :local:\n"
                          << "Patterns BenchPeer\nCreate Far\nSync Push\nExpunge None\nSyncState " << work << "/state/\n";
    std::filesystem::create_directories(work + "/state");
    auto started = Clock::now();
    int status = Run("mbsync -q -c '" + config + "' push");
    double seconds = Seconds(started);
    if (status != 0) std::fprintf(stderr, "mbsync failed (status %d)\n", status);
    return status == 0 ? count / seconds : 0;
}

// A folder of `count` stamped messages, put in place with doveadm (not timed).
bool FillStampedFolder(const imaptest::DovecotServer& server, int count, const std::string& work) {
    std::string source = work + "/stamped", maildir = source + "/Stamped";
    for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(maildir + "/" + sub);
    for (int i = 0; i < count; ++i) {
        std::ofstream(maildir + "/cur/" + std::to_string(i) + ".stamped:2,S")
            << "Message-ID: <stamped-" << i << "@test.local>\r\nX-Drevik-ID: /home/ann/msg/folder/" << i
            << ".msg\r\nDate: Tue, 03 Sep 2024 10:15:00 +0000\r\nSubject: stamped " << i << "\r\n\r\nbody\r\n";
    }
    std::string as = getuid() == 0 ? "setpriv --reuid=dovecot --regid=dovecot --init-groups -- " : "";
    if (getuid() == 0) Run("chown -R dovecot: '" + source + "'");
    return Run(as + "doveadm -c '" + server.Dir() + "/dovecot.conf' import -u alice@test.local 'maildir:" + source +
               ":LAYOUT=fs' '' mailbox Stamped") == 0;
}

double PreScanSeconds(int expected) {
    COleDispatchDriver session;
    COleDispatchDriver folder = SubFolder(LoggedOnRoot(session), "Stamped", false);
    if (!folder.m_lpDispatch) return -1;
    auto started = Clock::now();
    COleDispatchDriver items = Object(folder, 17, DISPATCH_PROPERTYGET);
    int32_t count = IntOf(items, 1);
    COleDispatchDriver scratch = Object(items, 4, DISPATCH_METHOD, {Text("IPM.NOTE")});
    int32_t tag = IntOf(scratch, 2, DISPATCH_METHOD, {Text("{00062008-0000-0000-C000-000000000046}"), Text("DrevikID")});
    scratch.InvokeHelper(55, DISPATCH_METHOD, VT_EMPTY, nullptr, {Int(0)});
    COleDispatchDriver table = Object(items, 13, DISPATCH_PROPERTYGET);
    table.InvokeHelper(3, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                       {MakeVariantArray({Int(0x1035001F), Int((tag & ~0xFFFF) | 0x1F), Int(0x00390040)})});
    int32_t rows = IntOf(table, 2);
    table.InvokeHelper(4, DISPATCH_METHOD, VT_EMPTY, nullptr, {});
    size_t read = 0;
    while (read < size_t(rows)) {
        VARIANT batch;
        VariantInit(&batch);
        table.InvokeHelper(8, DISPATCH_METHOD, VT_VARIANT, &batch, {Int(5285)});
        size_t got = batch.vt == (VT_ARRAY | VT_VARIANT) && batch.parray ? batch.parray->variants.size() : 0;
        VariantClear(&batch);
        if (got == 0) break;
        read += got;
    }
    double seconds = Seconds(started);
    if (count != expected || read != size_t(expected))
        std::fprintf(stderr, "pre-scan read %zu rows of %d (count %d)\n", read, expected, count);
    return seconds;
}
}  // namespace

int main(int argc, char** argv) {
    int messages = argc > 1 ? std::atoi(argv[1]) : 10000;
    int stamped = argc > 2 ? std::atoi(argv[2]) : 100000;
    int threads = argc > 3 ? std::atoi(argv[3]) : 30;
    std::vector<std::string> files = bench::ReadableSmallCorpusFiles();
    if (files.empty()) {
        std::fprintf(stderr, "no corpus files under %s\n", DP_CORPUS_DIR);
        return 1;
    }
    imaptest::DovecotServer server;
    std::string work = server.Dir() + "/bench";
    std::filesystem::create_directories(work);
    bench::UseAliceOn(server, work + "/drevik-mapi.ini");

    double alone = bench::AutomationAppendRate(files, messages, 1, "Bench1");
    double ours = bench::AutomationAppendRate(files, messages, threads, "Bench");
    double peer = MbsyncAppendRate(server, files, messages, work);
    std::printf("APPEND of %d corpus messages (%zu distinct files) into one folder: automation objects from %d threads "
                "%.0f/s, mbsync %.0f/s, ratio %.2f (target: at least 1); from one thread %.0f/s, ratio %.2f\n",
                messages, files.size(), threads, ours, peer, peer > 0 ? ours / peer : 0.0, alone,
                peer > 0 ? alone / peer : 0.0);

    if (!FillStampedFolder(server, stamped, work)) {
        std::fprintf(stderr, "doveadm import failed\n");
        return 1;
    }
    double scan = PreScanSeconds(stamped);
    double again = PreScanSeconds(stamped);  // the server has the header fields in its cache now
    std::printf("pre-scan of %d stamped messages: %.2f s, %.2f of the 3 s limit (read again: %.2f s, %.2f)\n", stamped,
                scan, scan / 3.0, again, again / 3.0);
    return ours >= peer && scan >= 0 && scan < 3.0 ? 0 : 1;
}
