// Imports N generated messages into a new PST file and closes it; reports messages per second,
// the CPU time and the bytes written per message against the file's growth, peak memory, the
// cost of early and late messages, and the checker's time and peak memory on the file (in a
// process of its own). With syncs, it also measures the disk's own rate of the same bytes per
// message written with two fdatasyncs each, the floor of a durable save, between the saves, once
// at the end of a growing file and once into room written ahead, as a durable PST file grows.
//   pst_import_bench [count=20000] [unicode|ansi] [folder=/tmp] [sync|nosync]
//   pst_import_bench check FILE     (the checker alone; used by the benchmark itself)
//
// Targets: CPU per save without syncs (the engine's own, not the making of the message) at most
// 0.15 ms; with syncs, the saves' rate at least 85% of the disk's rate; bytes written at most 1.5
// times the growth; peak memory at most 64 MB for 50,000 and 200,000 messages, and for the
// checker of that file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PstFormat.h"
#include "PstStore.h"

using namespace mapi;
using Clock = std::chrono::steady_clock;

namespace {

Message MakeMessage(int i) {
    Message m;
    auto text = [](const std::string& s) { return PropValue::Unicode(std::u16string(s.begin(), s.end())); };
    m.props.Set(PID_MESSAGE_CLASS, text("IPM.Note"));
    m.props.Set(PID_SUBJECT, text("Quarterly report " + std::to_string(i)));
    std::string body;
    while (body.size() < 2000) body += "Line " + std::to_string(body.size()) + " of the body of message " + std::to_string(i) + ".\r\n";
    m.props.Set(PID_BODY, text(body));
    m.props.Set(PID_MESSAGE_FLAGS, PropValue::Int32(i % 3 ? 1 : 0));
    m.props.Set(PID_SENDER_NAME, text("Alice Sender"));
    m.props.Set(PID_SENDER_EMAIL_ADDRESS, text("alice@example.com"));
    m.props.Set(PID_CLIENT_SUBMIT_TIME, PropValue::SysTime(133000000000000000ull + uint64_t(i) * 10000000));
    m.props.Set(PID_MESSAGE_DELIVERY_TIME, PropValue::SysTime(133000000000000000ull + uint64_t(i) * 10000000));
    m.props.Set(PID_DISPLAY_TO, text("Bob Receiver"));
    for (int r = 0; r < 2; ++r) {
        Recipient rec;
        rec.props.Set(PID_DISPLAY_NAME, text(r ? "Carol Copy" : "Bob Receiver"));
        rec.props.Set(PID_EMAIL_ADDRESS, text(r ? "carol@example.com" : "bob@example.com"));
        rec.props.Set(PID_ADDRTYPE, text("SMTP"));
        rec.props.Set(PID_RECIPIENT_TYPE, PropValue::Int32(r ? MAPI_CC : MAPI_TO));
        m.recipients.push_back(rec);
    }
    if (i % 5 == 0) {
        Attachment a;
        a.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_BY_VALUE));
        a.props.Set(PID_ATTACH_LONG_FILENAME, text("report.bin"));
        Bytes data(20000);
        for (size_t k = 0; k < data.size(); ++k) data[k] = uint8_t(k * 31 + size_t(i));
        a.props.Set(PID_ATTACH_DATA_BIN, PropValue::Binary(data));
        m.attachments.push_back(a);
    }
    return m;
}

size_t PayloadBytes(const Message& m) {
    size_t n = 0;
    for (auto& [id, v] : m.props.All()) n += v.bytes.size();
    for (auto& a : m.attachments) n += a.props.GetBinary(PID_ATTACH_DATA_BIN).size();
    return n;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The write calls and bytes this process has written so far.
struct WriteCounts {
    uint64_t calls = 0, bytes = 0;
};
WriteCounts Written() {
    WriteCounts w;
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "syscw:") w.calls = value;
        if (key == "wchar:") w.bytes = value;
    }
    return w;
}

// CPU time (user and system) of the calling thread: around a save, the engine's cost alone.
double ThreadCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

double CpuSeconds(int who) {
    struct rusage usage;
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// The disk's own rate: each message's bytes written at the end of a file with two fdatasyncs,
// the floor of a durable save. It runs between the saves (500 times in all), so that both see the
// same load of a shared machine; its writes are kept apart from the import's. With `room`, the
// file grows ahead by written zeros, an allocation map interval at a time, as a durable PST file
// does, and the bytes go into that room: the floor of a save that needs no block allocation.
class DiskProbe {
public:
    DiskProbe(std::string path, bool room)
        : path_(std::move(path)), fd_(::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600)), room_(room) {}
    ~DiskProbe() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    void Run(uint64_t bytesPerMessage, int messages) {
        std::vector<char> chunk(size_t(std::max<uint64_t>(bytesPerMessage, 512)), 'x');
        auto start = Clock::now();
        for (int i = 0; i < messages; ++i) {
            while (room_ && size_ < end_ + chunk.size()) {
                std::vector<char> zeros(mapi::pst::kAMapSpan, 0);
                if (::pwrite(fd_, zeros.data(), zeros.size(), off_t(size_)) < 0) return;
                size_ += zeros.size();
            }
            if (::pwrite(fd_, chunk.data(), chunk.size(), off_t(end_)) < 0) break;
            ::fdatasync(fd_);
            if (::pwrite(fd_, chunk.data(), 512, 0) < 0) break;
            ::fdatasync(fd_);
            end_ += chunk.size();
            ++messages_;
        }
        seconds_ += Seconds(Clock::now() - start);
    }
    double SecondsPerMessage() const { return messages_ ? seconds_ / messages_ : 0; }

private:
    std::string path_;
    int fd_;
    bool room_;
    uint64_t end_ = 0, size_ = 0;
    int messages_ = 0;
    double seconds_ = 0;
};

int CheckOnly(const std::string& path) {
    auto start = Clock::now();
    auto problems = CheckPstFile(path);
    std::printf("checker         %s in %.2f s\n", problems.empty() ? "no problems" : problems.front().c_str(),
                Seconds(Clock::now() - start));
    return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "check") return CheckOnly(argv[2]);
    int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    bool unicode = argc <= 2 || std::string(argv[2]) != "ansi";
    std::string folder = argc > 3 ? argv[3] : "/tmp";
    bool sync = argc <= 4 || std::string(argv[4]) != "nosync";
    std::string path = folder + "/pst_import_bench.pst";
    std::filesystem::remove(path);
    try {
        PstOptions options;
        options.durable = sync;
        auto start = Clock::now();
        auto store = CreatePstStore(path, unicode, u"Benchmark", u"", options);
        NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
        size_t payload = 0;
        const int window = std::min(100, std::max(1, count / 10));
        double early = 0, late = 0;
        uint64_t sizeBefore = std::filesystem::file_size(path);
        WriteCounts writesBefore = Written();
        double cpuBefore = CpuSeconds(RUSAGE_SELF);
        double saveCpu = 0, saveSeconds = 0;
        DiskProbe disk(folder + "/pst_import_bench.plain", false), room(folder + "/pst_import_bench.room", true);
        WriteCounts probeWrites;
        const int slice = std::max(1, count / 500), probe = 1;
        for (int i = 0; i < count; ++i) {
            if (sync && i % slice == slice - 1) {
                WriteCounts w0 = Written();
                uint64_t growth = (std::filesystem::file_size(path) - sizeBefore) / uint64_t(i);
                bool roomFirst = i / slice % 2;  // neither probe always follows a save
                (roomFirst ? room : disk).Run(growth, probe);
                (roomFirst ? disk : room).Run(growth, probe);
                WriteCounts w1 = Written();
                probeWrites.calls += w1.calls - w0.calls;
                probeWrites.bytes += w1.bytes - w0.bytes;
            }
            Message m = MakeMessage(i);
            payload += PayloadBytes(m);
            auto t0 = Clock::now();
            double c0 = ThreadCpuSeconds();
            store->CreateMessage(inbox, m);
            saveCpu += ThreadCpuSeconds() - c0;
            double s = Seconds(Clock::now() - t0);
            saveSeconds += s;
            if (i >= window && i < 2 * window) early += s;
            if (i >= count - window) late += s;
        }
        double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
        // Close writes what a store that is not durable still holds: it counts as written.
        store->Close();
        store.reset();
        WriteCounts writes = Written();
        writes.calls -= probeWrites.calls;
        writes.bytes -= probeWrites.bytes;
        double total = Seconds(Clock::now() - start);
        uint64_t fileSize = std::filesystem::file_size(path);
        double growth = double(fileSize - sizeBefore) / count;
        double written = double(writes.bytes - writesBefore.bytes) / count;
        std::printf("form            %s, %s\n", unicode ? "Unicode" : "ANSI", sync ? "durable saves" : "no syncs");
        std::printf("messages        %d\n", count);
        std::printf("total           %.2f s\n", total);
        std::printf("messages/s      %.0f\n", count / total);
        std::printf("payload MB/s    %.1f\n", payload / total / 1e6);
        std::printf("file size       %.1f MB\n", fileSize / 1e6);
        std::printf("message %d-%d   %.3f ms each\n", window, 2 * window - 1, 1000 * early / window);
        std::printf("last %d         %.3f ms each\n", window, 1000 * late / window);
        std::printf("cpu time        %.3f ms a save (limit 0.15 without syncs: ratio %.2f); %.3f ms with making the message\n",
                    1000 * saveCpu / count, 1000 * saveCpu / count / 0.15, 1000 * cpu / count);
        std::printf("writes          %.1f calls, %.1f KB a message for %.1f KB of growth (ratio %.2f, limit 1.5)\n",
                    double(writes.calls - writesBefore.calls) / count, written / 1024, growth / 1024, written / growth);
        if (sync) {
            double saves = written - double(fileSize - sizeBefore) / count;
            std::printf("                of them %.1f KB the zeros the file grows by ahead; the saves' own %.1f KB (ratio %.2f)\n",
                        double(fileSize - sizeBefore) / count / 1024, saves / 1024, saves / growth);
        }
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        std::printf("peak memory     %.1f MB (limit 64: ratio %.2f)\n", usage.ru_maxrss / 1024.0, usage.ru_maxrss / 1024.0 / 64);
        if (sync) {
            std::printf("disk rate       %.0f messages/s of write + two fdatasyncs; saves at %.0f a second, %.0f%% of it (limit 85%%)\n",
                        1 / disk.SecondsPerMessage(), count / saveSeconds, 100 * (count / saveSeconds) * disk.SecondsPerMessage());
            std::printf("                into room grown ahead by zeros: %.0f messages/s; saves at %.0f%% of it\n",
                        1 / room.SecondsPerMessage(), 100 * (count / saveSeconds) * room.SecondsPerMessage());
        }
        std::fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", argv[0], "check", path.c_str(), (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        getrusage(RUSAGE_CHILDREN, &usage);
        std::printf("checker memory  %.1f MB peak (limit 64: ratio %.2f)\n", usage.ru_maxrss / 1024.0, usage.ru_maxrss / 1024.0 / 64);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    std::filesystem::remove(path);
    return 0;
}
