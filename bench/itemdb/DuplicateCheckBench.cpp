// Duplicate tests against a target folder of 1,000,000 items (stamps only), of which the
// checker keeps the first 50,000 in memory and the rest in its database:
//   - the pre-scan that fills the checker (rows per second),
//   - tests of cached keys, of database-resident keys and of new keys (tests per second; as many
//     new keys as the other kinds, so that the database's periodic copies of its write-ahead log
//     into the file, every few thousand new keys, are counted in their share),
//   - an incremental export of 50,000 new items into an empty folder, where every tested key is
//     remembered and the cache grows with each test.
// Usage: itemdb_bench [items] [tests per kind]
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "DuplicateChecker.h"

namespace {
using Clock = std::chrono::steady_clock;

CString SourcePath(int i) {
    return CString("/home/user/Mail/Archive " + std::to_string(i % 97) + "/message-" + std::to_string(i) + ".msg");
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void PreScan(CDuplicateChecker& checker, int items) {
    checker.BeginRun();
    checker.SetDuplicateMode(0);
    const int mode = checker.ReadDuplicateSettings();
    if (mode != -1) checker.SetDuplicateMode(mode);
    checker.SetBulkInsert(true);
    for (int i = 0; i < items; ++i) {
        checker.AddExistingItem(MakeVariantArray({VARIANT(), MakeVariantText(SourcePath(i)), MakeVariantDate(45000)}));
    }
    checker.FlushPendingKeys();
    checker.WaitForInserts();
}

struct Rates {
    double wall = 0;  // tests per second
    double cpu = 0;   // tests per second of the process's CPU time, steadier on a busy machine
};

// Tests the keys; the keys are made before the clocks start.
Rates TestKeys(CDuplicateChecker& checker, const std::vector<int>& items, bool expected) {
    std::vector<CString> keys;
    for (int item : items) keys.push_back(SourcePath(item));
    int wrong = 0;
    const Clock::time_point start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    for (const CString& key : keys) {
        if (checker.IsDuplicate(u"", key, u"ItemLog") != expected) ++wrong;
    }
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const Rates rates{double(keys.size()) / Seconds(start), double(keys.size()) / cpuSeconds};
    if (wrong) std::printf("  (%d unexpected answers)\n", wrong);
    return rates;
}

// `count` items drawn at random from [first, first + range).
std::vector<int> RandomItems(int first, int range, int count) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(first, first + range - 1);
    std::vector<int> items(size_t(count), 0);
    for (int& item : items) item = pick(random);
    return items;
}

std::vector<int> NewItems(int first, int count) {
    std::vector<int> items(size_t(count), 0);
    for (int i = 0; i < count; ++i) items[size_t(i)] = first + i;
    return items;
}
}  // namespace

int main(int argc, char** argv) {
    const int items = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int tests = argc > 2 ? std::atoi(argv[2]) : 100000;
    CDuplicateChecker checker;
    Clock::time_point start = Clock::now();
    PreScan(checker, items);
    const double scan = Seconds(start);
    const int cached = checker.GetBatchSize();
    std::printf("pre-scan of %d items (%d cached): %.2f s, %.0f rows/s\n", items, cached, scan, items / scan);
    std::printf("cached keys:            %10.0f tests/s\n", TestKeys(checker, RandomItems(0, cached, tests), true).wall);
    std::printf("database-resident keys: %10.0f tests/s\n",
                TestKeys(checker, RandomItems(cached, items - cached, tests), true).wall);
    const Rates newKeys = TestKeys(checker, NewItems(items, tests), false);
    std::printf("new keys (remembered):  %10.0f tests/s (target 100000: ratio %.2f); in CPU time %.0f tests/s\n",
                newKeys.wall, newKeys.wall / 100000, newKeys.cpu);
    checker.Close();

    CDuplicateChecker fresh;
    PreScan(fresh, 0);
    const int exportItems = 50000;
    start = Clock::now();
    for (int i = 0; i < exportItems; ++i) fresh.IsDuplicate(u"", SourcePath(i), u"ItemLog");
    const double run = Seconds(start);
    std::printf("incremental export of %d new items into an empty folder: %.2f s, %.0f tests/s\n", exportItems, run,
                exportItems / run);
    return 0;
}
