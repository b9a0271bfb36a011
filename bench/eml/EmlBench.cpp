// SaveAs .eml throughput: the corpus messages (read once) converted over and over, in memory and
// to files, reporting messages per second and output megabytes per second, and resident memory
// after the first pass and at the end, which stay level when nothing accumulates.
//   bench_eml [corpus folder] [conversions] [output folder]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "EmlWriter.h"
#include "MapiError.h"
#include "MsgReader.h"

namespace {
using Clock = std::chrono::steady_clock;

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::vector<mapi::Message> ReadCorpus(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".msg") paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    std::vector<mapi::Message> messages;
    for (const auto& path : paths) {
        try {
            messages.push_back(mapi::ReadMsgFile(path));
        } catch (const mapi::MapiError&) {
            // damaged files of the corpus are not part of the measure
        }
    }
    return messages;
}

// Runs `convert` `total` times over the messages in turn; returns the output bytes.
double Measure(const char* label, const std::vector<mapi::Message>& messages, int total,
               const std::function<size_t(const mapi::Message&, int)>& convert) {
    size_t bytes = 0;
    long afterFirstPass = 0;
    auto start = Clock::now();
    for (int i = 0; i < total; ++i) {
        bytes += convert(messages[size_t(i) % messages.size()], i);
        if (size_t(i + 1) == messages.size()) afterFirstPass = ResidentKb();
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-22s %7d messages  %8.0f messages/s  %7.1f MB/s out  resident %ld KB after one pass, %ld KB at the end\n",
                label, total, total / seconds, bytes / seconds / 1e6, afterFirstPass, ResidentKb());
    return total / seconds;
}
}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : DP_CORPUS_DIR;
    int total = argc > 2 ? std::atoi(argv[2]) : 5000;
    std::string output = argc > 3 ? argv[3] : (std::filesystem::temp_directory_path() / "bench_eml").string();
    std::vector<mapi::Message> messages = ReadCorpus(folder);
    if (messages.empty() || total <= 0) {
        std::fprintf(stderr, "no readable .msg files in %s\n", folder.c_str());
        return 1;
    }
    std::filesystem::create_directories(output);
    std::printf("%zu corpus messages, output folder %s\n", messages.size(), output.c_str());
    Measure("MessageToMime", messages, total,
            [](const mapi::Message& m, int) { return mapi::MessageToMime(m).size(); });
    Measure("SaveMessageAsEml", messages, total, [&](const mapi::Message& m, int i) {
        std::string path = output + "/" + std::to_string(i % 1000) + ".eml";
        mapi::SaveMessageAsEml(m, path);
        return size_t(std::filesystem::file_size(path));
    });
    std::filesystem::remove_all(output);
    return 0;
}
