#include "FaultInjection.h"

#include <dlfcn.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace pst_test {
namespace {
std::atomic<bool> writeArmed{false};
std::atomic<uint64_t> writeOffset{0};
std::atomic<int> writeError{0};
std::atomic<bool> writeSparesZeros{false};
std::atomic<int> syncCountdown{0};
std::atomic<int> syncError{0};

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

void FailWritesAt(uint64_t offset, int err, bool sparingZeros) {
    writeOffset = offset;
    writeError = err;
    writeSparesZeros = sparingZeros;
    writeArmed = true;
}

void FailSync(int nth, int err) {
    syncError = err;
    syncCountdown = nth;
}

void ClearFaults() {
    writeArmed = false;
    syncCountdown = 0;
}

}  // namespace pst_test

using namespace pst_test;

namespace {
// Whether the armed write fault meets a write of these pieces at `offset`.
bool WriteFails(const iovec* pieces, int count, off_t offset) {
    if (!writeArmed) return false;
    size_t size = 0;
    bool zeros = true;
    for (int i = 0; i < count; ++i) {
        auto bytes = static_cast<const unsigned char*>(pieces[i].iov_base);
        size += pieces[i].iov_len;
        zeros = zeros && std::all_of(bytes, bytes + pieces[i].iov_len, [](unsigned char b) { return b == 0; });
    }
    return uint64_t(offset) <= writeOffset && writeOffset < uint64_t(offset) + size && !(writeSparesZeros && zeros);
}
}  // namespace

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    iovec piece{const_cast<void*>(data), size};
    if (WriteFails(&piece, 1, offset)) {
        errno = writeError;
        return -1;
    }
    return real(fd, data, size, offset);
}

extern "C" ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) {
    static auto real = Next<ssize_t (*)(int, const iovec*, int, off_t)>("pwritev");
    if (WriteFails(pieces, count, offset)) {
        errno = writeError;
        return -1;
    }
    return real(fd, pieces, count, offset);
}

extern "C" int fdatasync(int fd) {
    static auto real = Next<int (*)(int)>("fdatasync");
    if (syncCountdown > 0 && --syncCountdown == 0) {
        errno = syncError;
        return -1;
    }
    return real(fd);
}
