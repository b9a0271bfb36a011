// Reads the corpus messages over and over (10,000 reads in all) and reports messages per second,
// overall and for messages under 100 KB, and memory: peak, and resident after the first pass and
// at the end, which stay level when nothing accumulates.
//   msg_bench [folder] [count] [--bodies]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HtmlBody.h"
#include "MsgReader.h"

namespace {
long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : DP_CORPUS_DIR;
    int total = argc > 2 ? std::atoi(argv[2]) : 10000;
    bool bodies = argc > 3 && std::strcmp(argv[3], "--bodies") == 0;
    std::vector<std::pair<std::string, uintmax_t>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".msg") files.emplace_back(e.path().string(), e.file_size());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no .msg files in %s\n", folder.c_str());
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    double seconds = 0, smallSeconds = 0;
    int reads = 0, smallReads = 0, failures = 0;
    long afterFirstPass = 0;
    for (size_t i = 0; reads < total; ++i) {
        const auto& [path, size] = files[i % files.size()];
        auto start = Clock::now();
        try {
            mapi::Message m = mapi::ReadMsgFile(path);
            if (bodies) mapi::HtmlBodyOf(m), mapi::PlainBodyOf(m);
        } catch (const mapi::MapiError&) {
            ++failures;
        }
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        seconds += elapsed;
        ++reads;
        if (size < 100 * 1024) smallSeconds += elapsed, ++smallReads;
        if (i + 1 == files.size()) afterFirstPass = ResidentKb();
    }
    std::printf("%zu files, %d reads (%d failed cleanly)%s\n", files.size(), reads, failures, bodies ? ", with HTML and text bodies" : "");
    std::printf("all messages:        %.0f msg/s\n", reads / seconds);
    std::printf("messages < 100 KB:   %.0f msg/s (%d reads)\n", smallReads / smallSeconds, smallReads);
    std::printf("memory: peak %ld KB, resident after first pass %ld KB, at end %ld KB\n", PeakKb(), afterFirstPass, ResidentKb());
    return 0;
}
