// The file layer keeps writes in an overlay of runs and sends them in the order of their offsets,
// gathered (a durable file) or held until the barrier (one that is not): whatever the order,
// overlap and size of the writes, every read, before or after a barrier, and the file after
// Close() must hold what a plain sequence of writes would have left.
#include <gtest/gtest.h>

#include <random>

#include "PstFile.h"
#include "PstTestSupport.h"

using namespace mapi;
using namespace pst_test;

namespace {

class PstFileWrites : public ::testing::TestWithParam<bool> {};

TEST_P(PstFileWrites, ReadBackAsWrittenInAnyOrder) {
    bool durable = GetParam();
    ScratchDir dir;
    std::string path = dir.Path("gather.bin");
    const size_t span = 256 * 1024;
    Bytes expected(span, 0);
    std::mt19937 random(12);
    {
        pst::PstFile file(path, pst::PstFile::Mode::CreateNew);
        file.SetDurable(durable);
        file.Resize(span);
        for (int step = 0; step < 5000; ++step) {
            size_t size = 1 + random() % (random() % 8 ? 600 : 40000);  // mostly small, some large
            size_t at = random() % (span - size);
            if (random() % 3 == 0) at -= at % 512;  // touching runs as well as overlapping ones
            Bytes data(size);
            for (auto& b : data) b = uint8_t(random());
            file.Write(at, data);
            std::copy(data.begin(), data.end(), expected.begin() + long(at));
            switch (random() % 20) {
            case 0: file.Sync(); break;
            case 1: {
                size_t readSize = 1 + random() % 5000, readAt = random() % (span - readSize);
                ASSERT_EQ(file.Read(readAt, readSize), Bytes(expected.begin() + long(readAt), expected.begin() + long(readAt + readSize)))
                    << "step " << step;
                break;
            }
            }
        }
        file.Sync();
        EXPECT_EQ(file.Size(), span);
    }
    pst::PstFile again(path, pst::PstFile::Mode::OpenRead);
    EXPECT_EQ(again.Read(0, span), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, PstFileWrites, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Gathered" : "Held"; });

}  // namespace
