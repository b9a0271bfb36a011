// Imports N generated messages into a new PST file and closes it; reports messages per second,
// MB per second, peak memory, the cost of early and late messages, and the time a plain
// sequential write of the same number of bytes takes.
//   pst_import_bench [count=20000] [unicode|ansi] [folder=/tmp]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

double PlainWriteSeconds(const std::string& path, uint64_t bytes) {
    std::vector<char> chunk(64 * 1024, 'x');
    auto start = Clock::now();
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    for (uint64_t done = 0; done < bytes; done += chunk.size())
        if (::write(fd, chunk.data(), chunk.size()) < 0) break;
    ::fsync(fd);
    ::close(fd);
    double s = Seconds(Clock::now() - start);
    ::unlink(path.c_str());
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    bool unicode = argc <= 2 || std::string(argv[2]) != "ansi";
    std::string folder = argc > 3 ? argv[3] : "/tmp";
    std::string path = folder + "/pst_import_bench.pst";
    std::filesystem::remove(path);
    try {
        auto start = Clock::now();
        auto store = CreatePstStore(path, unicode, u"Benchmark", u"", {});
        NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
        size_t payload = 0;
        const int window = std::min(100, std::max(1, count / 10));
        double early = 0, late = 0;
        for (int i = 0; i < count; ++i) {
            Message m = MakeMessage(i);
            payload += PayloadBytes(m);
            auto t0 = Clock::now();
            store->CreateMessage(inbox, m);
            double s = Seconds(Clock::now() - t0);
            if (i >= window && i < 2 * window) early += s;
            if (i >= count - window) late += s;
        }
        store->Close();
        store.reset();
        double total = Seconds(Clock::now() - start);
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        uint64_t fileSize = std::filesystem::file_size(path);
        double plain = PlainWriteSeconds(folder + "/pst_import_bench.plain", fileSize);
        std::printf("form            %s\n", unicode ? "Unicode" : "ANSI");
        std::printf("messages        %d\n", count);
        std::printf("total           %.2f s\n", total);
        std::printf("messages/s      %.0f\n", count / total);
        std::printf("payload MB/s    %.1f\n", payload / total / 1e6);
        std::printf("file size       %.1f MB\n", fileSize / 1e6);
        std::printf("plain write     %.2f s of the same bytes (ratio %.1f)\n", plain, total / plain);
        std::printf("message %d-%d   %.3f ms each\n", window, 2 * window - 1, 1000 * early / window);
        std::printf("last %d         %.3f ms each\n", window, 1000 * late / window);
        double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        std::printf("cpu time        %.2f s (%.3f ms a message; the rest is waiting for the disk)\n", cpu, 1000 * cpu / count);
        std::printf("peak memory     %.1f MB\n", usage.ru_maxrss / 1024.0);
        auto problems = CheckPstFile(path);
        std::printf("checker         %s\n", problems.empty() ? "no problems" : problems.front().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    std::filesystem::remove(path);
    return 0;
}
