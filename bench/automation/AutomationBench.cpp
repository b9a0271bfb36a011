// Reading message summaries through the automation library as the folder scans do: for each
// message file a new item of the scratch PST's Inbox, the import, every summary property, and
// the item deleted unsaved. The corpus files under 100 KB are repeated to the message count.
//
//   automation_bench [messages=10000] [eml messages=1000]
//
// Prints messages per second on this thread, the peak resident memory, and the resident memory
// after the first tenth and at the end (they should match: imported and deleted items leave
// nothing behind). Then the rate of .eml conversions (import, save, SaveAs, delete), each into a
// file of its own as an export writes them, and for comparison the same conversions replacing
// one file again and again (the file system then also frees the replaced file's blocks).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AutomationClasses.h"
#include "OleDispatchDriver.h"
#include "SmallCorpus.h"

namespace {
const char kMessageIdW[] = "http://schemas.microsoft.com/mapi/proptag/0x1035001F";
const char kMessageIdA[] = "http://schemas.microsoft.com/mapi/proptag/0x1035001E";

long ResidentKb() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

CString Text(const COleDispatchDriver& on, DISPID id) {
    CString text;
    on.InvokeHelper(id, DISPATCH_PROPERTYGET, VT_BSTR, &text, {});
    return text;
}

int32_t Int(const COleDispatchDriver& on, DISPID id) {
    int32_t value = 0;
    on.InvokeHelper(id, DISPATCH_PROPERTYGET, VT_I4, &value, {});
    return value;
}

COleDispatchDriver Object(const COleDispatchDriver& on, DISPID id, WORD kind, std::vector<VARIANT> args = {}) {
    LPDISPATCH object = nullptr;
    on.InvokeHelper(id, kind, VT_DISPATCH, &object, std::move(args));
    return COleDispatchDriver(object);
}

CString MessageId(const COleDispatchDriver& item) {
    for (const char* name : {kMessageIdW, kMessageIdA}) {
        VARIANT value;
        item.InvokeHelper(3, DISPATCH_PROPERTYGET, VT_VARIANT, &value, {MakeVariantText(CString(name))});
        if (value.vt == VT_BSTR) return CString(value.bstrVal);
    }
    return CString();
}

// Every property that a message summary takes, in the order the summary reader reads them.
size_t ReadSummary(const COleDispatchDriver& item) {
    size_t chars = Text(item, 0).GetLength();
    CString to = Text(item, 64);
    if (to.IsEmpty()) {
        COleDispatchDriver recipients = Object(item, 77, DISPATCH_PROPERTYGET);
        for (int32_t i = 1, n = Int(recipients, 80); i <= n; ++i) {
            COleDispatchDriver r = Object(recipients, 0, DISPATCH_PROPERTYGET, {MakeVariantI4(i)});
            CString address = Text(r, 7);
            if (address.IsEmpty()) address = Text(r, 0x6002001B);
            if (Int(r, 3093) == 1) to += address;
        }
    }
    CString from = Text(item, 52);
    if (from.IsEmpty()) from = Text(item, 50);
    chars += to.GetLength() + from.GetLength() + Text(item, 30).GetLength();
    COleDispatchDriver attachments = Object(item, 73, DISPATCH_PROPERTYGET);
    for (int32_t i = 1, n = Int(attachments, 80); i <= n; ++i)
        chars += Text(Object(attachments, 0, DISPATCH_PROPERTYGET, {MakeVariantI4(i)}), 104).GetLength();
    chars += MessageId(item).GetLength();
    DATE date = 0;
    item.InvokeHelper(41, DISPATCH_PROPERTYGET, VT_DATE, &date, {});
    chars += size_t(Int(item, 27)) + (date > 0 ? 1 : 0);
    return chars;
}

COleDispatchDriver ImportedItem(const COleDispatchDriver& items, const std::string& file) {
    COleDispatchDriver item = Object(items, 4, DISPATCH_METHOD, {MakeVariantText(u"IPM.NOTE")});
    item.InvokeHelper(71, DISPATCH_METHOD, VT_EMPTY, nullptr, {MakeVariantText(CString(file)), MakeVariantI4(9)});
    return item;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Rate {
    double wall = 0, cpu = 0;  // conversions a second of elapsed and of CPU time
};

// Conversions a second into `folder`, which is emptied afterwards: each message to a new file,
// or every message to the same file. The CPU time's rate is the steadier one on a busy machine.
Rate EmlRate(const COleDispatchDriver& items, const std::vector<std::string>& files, const std::string& folder,
               int count, bool sameFile) {
    std::filesystem::create_directories(folder);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/" + (sameFile ? std::string("out") : std::to_string(i)) + ".eml";
        COleDispatchDriver item = ImportedItem(items, files[size_t(i) % files.size()]);
        item.InvokeHelper(56, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, {MakeVariantBool(true)});
        item.InvokeHelper(6, DISPATCH_METHOD, VT_EMPTY, nullptr, {});
        item.InvokeHelper(72, DISPATCH_METHOD, VT_EMPTY, nullptr, {MakeVariantText(CString(path)), MakeVariantI4(1024)});
        item.InvokeHelper(55, DISPATCH_METHOD, VT_EMPTY, nullptr, {MakeVariantI4(0)});
    }
    const Rate rate{count / Seconds(start), count / (CpuSeconds() - cpuStart)};
    std::filesystem::remove_all(folder);
    return rate;
}
}  // namespace

int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int emlMessages = argc > 2 ? std::atoi(argv[2]) : 1000;
    std::vector<std::string> files = SmallCorpusFiles();
    if (files.empty()) {
        std::fprintf(stderr, "no corpus files under %s\n", DP_CORPUS_DIR);
        return 1;
    }
    std::string folder = (std::filesystem::temp_directory_path() / ("automation-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    mapi::RegisterAutomationClasses();
    try {
        COleDispatchDriver session;
        if (!session.CreateDispatch(CString(mapi::kSessionProgId))) throw std::runtime_error("the session cannot be created");
        COleDispatchDriver store = Object(session, 0x6002001F, DISPATCH_METHOD,
                                          {MakeVariantText(CString(folder + "/Scratch.pst")), MakeVariantI4(2),
                                           MakeVariantText(u"Temp PST"), MakeVariantText(u""), MakeVariantI4(1)});
        COleDispatchDriver items = Object(Object(store, 105, DISPATCH_METHOD, {MakeVariantI4(6)}), 17, DISPATCH_PROPERTYGET);

        size_t chars = 0;
        long residentAtTenth = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < messages; ++i) {
            COleDispatchDriver item = ImportedItem(items, files[size_t(i) % files.size()]);
            chars += ReadSummary(item);
            item.InvokeHelper(55, DISPATCH_METHOD, VT_EMPTY, nullptr, {MakeVariantI4(0)});
            if (i + 1 == messages / 10) residentAtTenth = ResidentKb();
        }
        double seconds = Seconds(start);
        std::printf("summaries: %d messages (%zu files under 100 KB) in %.2f s: %.0f messages/s\n", messages, files.size(),
                    seconds, messages / seconds);
        std::printf("memory: peak %ld KB; resident after %d messages %ld KB, after %d %ld KB (%zu chars read)\n", PeakKb(),
                    messages / 10, residentAtTenth, messages, ResidentKb(), chars);

        const Rate newFiles = EmlRate(items, files, folder + "/eml", emlMessages, false);
        const Rate replacing = EmlRate(items, files, folder + "/eml", emlMessages, true);
        std::printf("eml: %d conversions (import, save, SaveAs, delete) into new files: %.0f messages/s (target 550: ratio "
                    "%.2f), %.0f a CPU second; replacing one file: %.0f messages/s, %.0f a CPU second\n",
                    emlMessages, newFiles.wall, newFiles.wall / 550, newFiles.cpu, replacing.wall, replacing.cpu);
        session.InvokeHelper(18, DISPATCH_METHOD, VT_EMPTY, nullptr, {});
    } catch (const COleDispatchException& e) {
        std::fprintf(stderr, "failed: %s\n", e.m_strDescription.ToUtf8().c_str());
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::filesystem::remove_all(folder);
    return 0;
}
