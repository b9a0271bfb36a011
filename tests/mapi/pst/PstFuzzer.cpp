// libFuzzer entry: any bytes are opened as a PST file; every folder and message is walked, one
// message is saved and the file is checked. A MapiError is the expected outcome for damaged
// input; anything else (crash, leak, hang, sanitizer report) is a fault. The file lives in
// memory, so the durability barriers cost nothing.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "PstStore.h"
#include "PstTestSupport.h"

namespace {

constexpr size_t kMaxFolders = 64, kMaxMessages = 64;

std::string MemoryFile() {
    static int fd = memfd_create("pst-fuzz", 0);
    return "/proc/self/fd/" + std::to_string(fd);
}

bool Fill(const std::string& path, const uint8_t* data, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return false;
    bool ok = ::write(fd, data, size) == ssize_t(size);
    ::close(fd);
    return ok;
}

void Walk(mapi::StoreBackend& store, mapi::NodeId folder, std::set<mapi::NodeId>& seen, mapi::NodeId& someFolder) {
    if (seen.size() >= kMaxFolders || !seen.insert(folder).second) return;
    store.FolderProperties(folder);
    std::vector<mapi::NodeId> messages = store.Messages(folder);
    if (!messages.empty() || !someFolder) someFolder = folder;
    for (size_t i = 0; i < messages.size() && i < kMaxMessages; ++i) {
        try {
            store.LoadMessage(messages[i]);
            store.MessageProperties(messages[i]);
        } catch (const mapi::MapiError&) {
        }
    }
    for (mapi::NodeId sub : store.SubFolders(folder)) {
        try {
            Walk(store, sub, seen, someFolder);
        } catch (const mapi::MapiError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = MemoryFile();
    if (!Fill(path, data, size)) return 0;
    try {
        auto store = mapi::OpenPstStore(path, {});
        std::set<mapi::NodeId> seen;
        mapi::NodeId folder = 0;
        try {
            store->StoreProperties();
            Walk(*store, store->RootFolder(), seen, folder);
        } catch (const mapi::MapiError&) {
        }
        if (folder) store->CreateMessage(folder, pst_test::SampleMessage(1, 200, 3000));
        store->Close();
    } catch (const mapi::MapiError&) {
    }
    mapi::CheckPstFile(path);
    return 0;
}
