#include <atomic>
#include <thread>
#include <vector>

#include "ItemDbLibrary.h"

namespace {
// Fifty threads insert multi-row batches under one key while others look rows up.
TEST(ItemDbConcurrency, InsertsOnOneKeyFromManyThreadsAreAllWritten) {
    ItemDbLibrary db;
    TempFolder folder;
    ASSERT_TRUE(db.Bound());
    ASSERT_EQ(db.CreateDataBase(folder.File("many.dat").c_str(), u"", u"", u"{K}"), 1);
    constexpr int kThreads = 50, kBatches = 4, kRows = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int b = 0; b < kBatches; ++b) {
                std::u16string sql = u"INSERT INTO 'ItemLog' (Subject,EID) VALUES ";
                for (int r = 0; r < kRows; ++r) {
                    if (r) sql += u",";
                    sql += u"('" + Utf8ToUtf16(std::to_string(t) + "-" + std::to_string(b) + "-" + std::to_string(r)) +
                           u"','')";
                }
                if (db.InsertRow(sql.c_str(), u"{K}") != 1) ++failures;
                db.IsRowFound(u"SELECT * FROM 'ItemLog' where Subject = '0-0-0' LIMIT 1", u"{K}");
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(db.HasRowCount(u"{K}", long(kThreads) * kBatches * kRows));
}

// Disconnecting a key while other threads still use it lets their calls finish or fail cleanly.
TEST(ItemDbConcurrency, DisconnectDuringUse) {
    ItemDbLibrary db;
    TempFolder folder;
    ASSERT_TRUE(db.Bound());
    ASSERT_EQ(db.CreateDataBase(folder.File("d.dat").c_str(), u"", u"", u"{D}"), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) db.InsertRow(u"INSERT INTO 'ItemLog' (Subject,EID) VALUES ('a','b')", u"{D}");
        });
    }
    std::this_thread::yield();
    db.DisconnectDataBase(u"{D}");
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(db.CheckDatabaseConnection(u"{D}"), 0);
}
}  // namespace
