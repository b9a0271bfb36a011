// Writes the seed files of the PST fuzz target: small stores of both forms with folders,
// messages with attachments, and space given back by a deletion.
//   pst_fuzz_seeds FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "PstTestSupport.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pst_fuzz_seeds FOLDER\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    try {
        for (bool unicode : {true, false}) {
            std::string path = std::string(argv[1]) + (unicode ? "/seed-unicode.pst" : "/seed-ansi.pst");
            std::filesystem::remove(path);
            auto store = mapi::CreatePstStore(path, unicode, u"Seed", u"", {});
            mapi::NodeId inbox = *store->DefaultFolder(mapi::DEFAULT_FOLDER_INBOX);
            mapi::PropertyBag props;
            props.Set(mapi::PID_DISPLAY_NAME, pst_test::Text(u"Projects"));
            mapi::NodeId sub = store->CreateFolder(inbox, props);
            store->CreateMessage(inbox, pst_test::SampleMessage(1, 300, 5000));
            mapi::NodeId gone = store->CreateMessage(inbox, pst_test::SampleMessage(2, 50, 0));
            store->CreateMessage(sub, pst_test::SampleMessage(3, 9000, 20000));
            store->DeleteMessage(gone);
            store->Close();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pst_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
