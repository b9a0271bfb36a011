#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "ItemDbLibrary.h"

namespace {
const char16_t kKey[] = u"{KEY}";

std::u16string Insert(const std::u16string& subject, const std::u16string& eid) {
    return u"INSERT INTO 'ItemLog' (Subject, EID) VALUES ('" + subject + u"','" + eid + u"')";
}
std::u16string SelectEid(const std::u16string& eid) {
    return u"SELECT * FROM 'ItemLog' where EID = '" + eid + u"' LIMIT 1";
}
std::u16string SelectSubject(const std::u16string& subject) {
    return u"SELECT * FROM 'ItemLog' where Subject = '" + subject + u"' LIMIT 1";
}

class ItemDbLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.Bound());
        ASSERT_EQ(db.CreateDataBase(folder.File("log.dat").c_str(), u"", u"", kKey), 1);
    }
    ItemDbLibrary db;
    TempFolder folder;
};

TEST_F(ItemDbLibraryTest, ExportsEveryEntryPoint) {
    EXPECT_TRUE(db.CreateTable && db.IsRowFound && db.InsertRow && db.InsertMultiRow && db.CheckDatabaseConnection &&
                db.GetPSTError && db.DisconnectDataBase);
}

TEST_F(ItemDbLibraryTest, NewDatabaseHasItemLogWithAnIndexOnEachColumn) {
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/log.dat"));
    EXPECT_EQ(db.IsRowFound(u"SELECT 1 WHERE (SELECT COUNT(*) FROM pragma_table_info('ItemLog')) = 2 AND "
                            u"(SELECT COUNT(*) FROM pragma_table_info('ItemLog') "
                            u"WHERE name IN ('Subject','EID') AND type = 'TEXT') = 2",
                            kKey),
              1);
    for (const char16_t* column : {u"Subject", u"EID"}) {
        std::u16string sql = u"SELECT 1 FROM pragma_index_list('ItemLog') AS l, pragma_index_info(l.name) AS i "
                             u"WHERE i.name = '" + std::u16string(column) + u"'";
        EXPECT_EQ(db.IsRowFound(sql.c_str(), kKey), 1) << Utf16ToUtf8(column);
    }
    std::u16string plan = u"EXPLAIN QUERY PLAN " + SelectEid(u"X");
    EXPECT_EQ(db.IsRowFound(plan.c_str(), kKey), 1);
}

TEST_F(ItemDbLibraryTest, FindsWhatWasInsertedExactly) {
    EXPECT_EQ(db.InsertRow(Insert(u"", u"C:\\MAIL\\O''BRIEN1.MSG").c_str(), kKey), 1);
    EXPECT_EQ(db.IsRowFound(SelectEid(u"C:\\MAIL\\O''BRIEN1.MSG").c_str(), kKey), 1);
    EXPECT_EQ(db.IsRowFound(SelectEid(u"c:\\mail\\o''brien1.msg").c_str(), kKey), 0);
    EXPECT_EQ(db.IsRowFound(SelectSubject(u"").c_str(), kKey), 1);
    EXPECT_EQ(db.IsRowFound(SelectEid(u"OTHER").c_str(), kKey), 0);
    EXPECT_EQ(db.IsRowFound(SelectEid(u"C:\\MAIL\\O''BRIEN1.MSG").c_str(), u"{OTHER KEY}"), 0);
}

TEST_F(ItemDbLibraryTest, TextsOutsideAsciiSurviveTheRoundTrip) {
    const std::u16string key = u"/POST/\u00C4RGER/\u65E5\u672C/\U0001F600.MSG";
    ASSERT_EQ(db.InsertRow(Insert(key, u"").c_str(), kKey), 1);
    EXPECT_EQ(db.IsRowFound(SelectSubject(key).c_str(), kKey), 1);
}

// Statements that differ only in their text literals share a compiled form; the answers are those
// of the texts as written, wherever a quoted text stands.
TEST_F(ItemDbLibraryTest, LiteralsAnywhereGiveTheAnswersOfTheTextAsWritten) {
    ASSERT_EQ(db.InsertRow(u"INSERT INTO 'ItemLog' ('Subject','EID') VALUES ('S1','E1')", kKey), 1);
    ASSERT_EQ(db.InsertRow(u"INSERT INTO \"ItemLog\" (Subject, EID) VALUES ('', 'it''s')", kKey), 1);
    struct Case {
        const char16_t* sql;
        int found;
    };
    const Case cases[] = {
        {u"SELECT * FROM 'ItemLog' where EID = 'E1' LIMIT 1", 1},
        {u"SELECT * FROM 'ItemLog' where EID = 'E2' LIMIT 1", 0},
        {u"SELECT * FROM 'ItemLog' where EID = 'E1' LIMIT 1", 1},
        {u"SELECT * FROM 'ItemLog' where EID = 'it''s' LIMIT 1", 1},
        {u"SELECT * FROM 'ItemLog' where Subject = '' LIMIT 1", 1},  // an empty text, not NULL
        {u"SELECT \"Subject\" AS 'S' FROM ItemLog WHERE \"EID\" = 'E1'", 1},
        {u"SELECT 1 WHERE X'41' = CAST('A' AS BLOB)", 1},
        {u"SELECT 1 WHERE 'a:b' = 'a:b' -- it's a comment", 1},
        {u"SELECT 1 WHERE ? IS NULL", 1},
        {u"SELECT 1 FROM 'ItemLog' AS 'L' WHERE 'L'.EID = 'E1'", 1},
        {u"SELECT 1 WHERE 'unterminated", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(db.IsRowFound(c.sql, kKey), c.found) << Utf16ToUtf8(c.sql);
}

TEST_F(ItemDbLibraryTest, RowsOutliveDisconnectAndReopen) {
    ASSERT_EQ(db.InsertRow(Insert(u"S", u"E").c_str(), kKey), 1);
    EXPECT_EQ(db.DisconnectDataBase(kKey), 1);
    EXPECT_EQ(db.DisconnectDataBase(kKey), 0);
    EXPECT_EQ(db.IsRowFound(SelectEid(u"E").c_str(), kKey), 0);
    EXPECT_EQ(db.InsertRow(Insert(u"S", u"F").c_str(), kKey), 0);
    ASSERT_EQ(db.CreateDataBase(folder.File("log.dat").c_str(), u"", u"", u"{AGAIN}"), 1);
    EXPECT_EQ(db.IsRowFound(SelectEid(u"E").c_str(), u"{AGAIN}"), 1);
    EXPECT_EQ(db.IsRowFound(SelectEid(u"F").c_str(), u"{AGAIN}"), 0);
}

TEST_F(ItemDbLibraryTest, DisconnectAllClosesEveryKey) {
    ASSERT_EQ(db.CreateDataBase(folder.File("second.dat").c_str(), u"", u"", u"{SECOND}"), 1);
    EXPECT_EQ(db.CheckDatabaseConnection(kKey), 1);
    EXPECT_EQ(db.CheckDatabaseConnection(u"{SECOND}"), 1);
    EXPECT_EQ(db.DisConnectAllDatabase(), 1);
    EXPECT_EQ(db.CheckDatabaseConnection(kKey), 0);
    EXPECT_EQ(db.CheckDatabaseConnection(u"{SECOND}"), 0);
}

TEST_F(ItemDbLibraryTest, MultiRowInsertOf5001TuplesIsOneStatement) {
    std::u16string sql = u"INSERT INTO 'ItemLog' (Subject,EID) VALUES ";
    for (int i = 0; i < 5001; ++i) {
        if (i) sql += u",";
        sql += u"('S" + Utf8ToUtf16(std::to_string(i)) + u"','')";
    }
    ASSERT_EQ(db.InsertRow(sql.c_str(), kKey), 1);
    EXPECT_TRUE(db.HasRowCount(kKey, 5001));
    EXPECT_EQ(db.IsRowFound(SelectSubject(u"S5000").c_str(), kKey), 1);
}

TEST_F(ItemDbLibraryTest, FailingMultiRowInsertWritesNothing) {
    // The second tuple fails while the statement runs, after the first was inserted.
    std::u16string sql = u"INSERT INTO 'ItemLog' (Subject,EID) VALUES ('A',''),('B', abs(-9223372036854775807 - 1))";
    EXPECT_EQ(db.InsertRow(sql.c_str(), kKey), 0);
    EXPECT_EQ(db.GetPSTError(kKey), 1);
    EXPECT_EQ(db.IsRowFound(SelectSubject(u"A").c_str(), kKey), 0);
    EXPECT_EQ(db.InsertRow(Insert(u"C", u"").c_str(), kKey), 1);
    EXPECT_EQ(db.GetPSTError(kKey), 0);
}

std::u16string Number(int i) { return Utf8ToUtf16(std::to_string(i)); }

// Single-row inserts run in groups; every row reported is seen by the next call that reads, and
// is committed when the database is closed.
TEST_F(ItemDbLibraryTest, EveryReportedRowIsSeenByTheNextCall) {
    for (int i = 0; i < 100; ++i) {  // lookups between them cut groups short
        ASSERT_EQ(db.InsertRow(Insert(u"R" + Number(i), u"").c_str(), kKey), 1);
        if (i % 7 == 0) {
            ASSERT_EQ(db.IsRowFound(SelectSubject(u"R" + Number(i)).c_str(), kKey), 1);
        }
    }
    for (int i = 0; i < 70; ++i) ASSERT_EQ(db.InsertRow(Insert(u"G" + Number(i), u"").c_str(), kKey), 1);
    EXPECT_EQ(db.GetPSTError(kKey), 0);
    EXPECT_TRUE(db.HasRowCount(kKey, 170));
    for (int i = 70; i < 80; ++i) ASSERT_EQ(db.InsertRow(Insert(u"G" + Number(i), u"").c_str(), kKey), 1);
    ASSERT_EQ(db.DisconnectDataBase(kKey), 1);
    ASSERT_EQ(db.CreateDataBase(folder.File("log.dat").c_str(), u"", u"", u"{AGAIN}"), 1);
    EXPECT_TRUE(db.HasRowCount(u"{AGAIN}", 180));
    EXPECT_EQ(db.IsRowFound(SelectSubject(u"G79").c_str(), u"{AGAIN}"), 1);
}

// An insert that a constraint, a trigger or an index on an expression may refuse is run by its
// own call, which reports the failure; also when the table changed after rows went in groups.
TEST_F(ItemDbLibraryTest, InsertThatMayFailIsReportedByItsOwnCall) {
    struct Case {
        const char16_t* schema;  // run with InsertMultiRow
        const char16_t* table;
        const char16_t* refused;  // a row the schema refuses after the rows "100" to "139"
    };
    const Case cases[] = {
        {u"CREATE TABLE 'U' (Subject TEXT, EID TEXT); CREATE UNIQUE INDEX 'U_S' ON 'U' (Subject)", u"U", u"107"},
        {u"CREATE TABLE 'C' (Subject TEXT CHECK (Subject <> 'X'), EID TEXT)", u"C", u"X"},
        {u"CREATE TABLE 'T' (Subject TEXT, EID TEXT); CREATE TRIGGER 'T_T' BEFORE INSERT ON 'T' "
         u"WHEN NEW.Subject = 'X' BEGIN SELECT RAISE(ABORT, 'refused'); END",
         u"T", u"X"},
        {u"CREATE TABLE 'J' (Subject TEXT, EID TEXT); CREATE INDEX 'J_J' ON 'J' (json(Subject))", u"J", u"X"},
        {u"CREATE UNIQUE INDEX 'L_S' ON 'ItemLog' (Subject)", u"ItemLog", u"107"},
    };
    for (const Case& c : cases) {
        const std::u16string table(c.table);
        const auto insert = [&](const std::u16string& subject) {
            const std::u16string sql = u"INSERT INTO '" + table + u"' (Subject,EID) VALUES ('" + subject + u"','')";
            return db.InsertRow(sql.c_str(), kKey);
        };
        if (table == u"ItemLog") {  // rows in groups before the table changes
            for (int i = 0; i < 40; ++i) ASSERT_EQ(insert(u"ROW" + Number(i)), 1);
        }
        ASSERT_EQ(db.InsertMultiRow(c.schema, kKey), 1) << Utf16ToUtf8(c.schema);
        for (int i = 100; i < 140; ++i) ASSERT_EQ(insert(Number(i)), 1) << Utf16ToUtf8(table);
        EXPECT_EQ(insert(c.refused), 0) << Utf16ToUtf8(table);
        EXPECT_EQ(db.GetPSTError(kKey), 1) << Utf16ToUtf8(table);
        EXPECT_EQ(insert(u"200"), 1) << Utf16ToUtf8(table);
    }
}

// A lone surrogate right before the quote that ends a literal does not take the quote with it,
// in a statement with bound values and in one run as written (more literals than are bound).
TEST_F(ItemDbLibraryTest, LoneSurrogateDoesNotEndALiteralLate) {
    for (int tuples : {1, 20}) {
        std::u16string sql = u"INSERT INTO 'ItemLog' (Subject,EID) VALUES ('A" + Number(tuples) + u"\xD800','')";
        for (int i = 1; i < tuples; ++i) sql += u",('B" + Number(i) + u"','')";
        EXPECT_EQ(db.InsertRow(sql.c_str(), kKey), 1) << tuples;
        const std::u16string stored = u"A" + Number(tuples) + u"\xFFFD";
        EXPECT_EQ(db.IsRowFound(SelectSubject(stored).c_str(), kKey), 1) << tuples;
        EXPECT_EQ(db.IsRowFound(SelectSubject(u"A" + Number(tuples) + u"\xD800").c_str(), kKey), 1) << tuples;
    }
    EXPECT_TRUE(db.HasRowCount(kKey, 21));
    EXPECT_EQ(db.IsRowFound(SelectSubject(u"B19").c_str(), kKey), 1);
}

// A text that carries a second statement is refused as a whole; nothing of it runs.
TEST_F(ItemDbLibraryTest, SecondStatementIsRefused) {
    ASSERT_EQ(db.InsertRow(Insert(u"KEEP", u"").c_str(), kKey), 1);
    EXPECT_EQ(db.IsRowFound((SelectSubject(u"KEEP") + u"; DELETE FROM ItemLog").c_str(), kKey), 0);
    EXPECT_EQ(db.InsertRow((Insert(u"NEW", u"") + u";DROP TABLE ItemLog").c_str(), kKey), 0);
    EXPECT_EQ(db.IsRowFound(SelectSubject(u"KEEP").c_str(), kKey), 1);
    EXPECT_EQ(db.IsRowFound(SelectSubject(u"NEW").c_str(), kKey), 0);
    // Trailing blanks, semicolons and comments are no statement.
    EXPECT_EQ(db.IsRowFound((SelectSubject(u"KEEP") + u" ;  -- done").c_str(), kKey), 1);
}

TEST_F(ItemDbLibraryTest, LookupMustNotChangeTheDatabase) {
    ASSERT_EQ(db.InsertRow(Insert(u"KEEP", u"").c_str(), kKey), 1);
    EXPECT_EQ(db.IsRowFound(u"DELETE FROM ItemLog RETURNING Subject", kKey), 0);
    EXPECT_EQ(db.IsRowFound(SelectSubject(u"KEEP").c_str(), kKey), 1);
}

TEST_F(ItemDbLibraryTest, InsertMultiRowRunsAllStatementsOrNone) {
    EXPECT_EQ(db.InsertMultiRow((Insert(u"A", u"") + u";" + Insert(u"B", u"") + u";").c_str(), kKey), 1);
    EXPECT_TRUE(db.HasRowCount(kKey, 2));
    EXPECT_EQ(db.InsertMultiRow((Insert(u"C", u"") + u";INSERT INTO Missing VALUES (1)").c_str(), kKey), 0);
    EXPECT_TRUE(db.HasRowCount(kKey, 2));
}

TEST_F(ItemDbLibraryTest, CreateTableAddsAKeyTable) {
    EXPECT_EQ(db.CreateTable(u"Other \"Log\"", kKey), 1);
    EXPECT_EQ(db.InsertRow(u"INSERT INTO 'Other \"Log\"' (Subject,EID) VALUES ('x','y')", kKey), 1);
    EXPECT_EQ(db.CreateTable(u"", kKey), 0);
    EXPECT_EQ(db.CreateTable(u"T", u"{NO SUCH KEY}"), 0);
}

TEST_F(ItemDbLibraryTest, ReopeningAKeyClosesItsEarlierDatabase) {
    ASSERT_EQ(db.InsertRow(Insert(u"FIRST", u"").c_str(), kKey), 1);
    ASSERT_EQ(db.CreateDataBase(folder.File("other.dat").c_str(), u"", u"", kKey), 1);
    EXPECT_EQ(db.IsRowFound(SelectSubject(u"FIRST").c_str(), kKey), 0);
    // The first file is free again.
    ASSERT_EQ(db.CreateDataBase(folder.File("log.dat").c_str(), u"", u"", u"{FIRST}"), 1);
    EXPECT_EQ(db.IsRowFound(SelectSubject(u"FIRST").c_str(), u"{FIRST}"), 1);
}

TEST_F(ItemDbLibraryTest, FileThatIsNoDatabaseIsNotOpened) {
    std::ofstream(folder.path() + "/junk.dat") << std::string(8192, 'j');
    EXPECT_EQ(db.CreateDataBase(folder.File("junk.dat").c_str(), u"", u"", u"{JUNK}"), 0);
    EXPECT_EQ(db.CheckDatabaseConnection(u"{JUNK}"), 0);
    EXPECT_EQ(db.CreateDataBase(folder.File("missing/x.dat").c_str(), u"", u"", u"{NOFOLDER}"), 0);
    EXPECT_EQ(db.CreateDataBase(u"", u"", u"", u"{EMPTY}"), 0);
}

// Inserts `rows` rows in a child process that is then killed before it closes the database.
void InsertAndCrash(ItemDbLibrary& db, const std::u16string& file, int rows) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = db.CreateDataBase(file.c_str(), u"", u"", u"{CRASH}") == 1;
        for (int i = 0; ok && i < rows; ++i) {
            ok = db.InsertRow(Insert(u"ROW" + Utf8ToUtf16(std::to_string(i)), u"").c_str(), u"{CRASH}") == 1;
        }
        _exit(ok ? 0 : 1);  // no close, no checkpoint
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A row reported as written survives the program being killed before it closes the database.
TEST_F(ItemDbLibraryTest, ReportedRowsSurviveACrash) {
    const std::u16string file = folder.File("crash.dat");
    InsertAndCrash(db, file, 105000);  // two committed batches and a logged one
    ASSERT_EQ(db.CreateDataBase(file.c_str(), u"", u"", u"{AFTER}"), 1);
    EXPECT_TRUE(db.HasRowCount(u"{AFTER}", 105000));
}

// A row log that ends right after its last record, without room allocated ahead, as earlier
// versions wrote it, is replayed too.
TEST_F(ItemDbLibraryTest, RowLogWithoutRoomAheadIsReplayed) {
    const std::u16string file = folder.File("tight.dat");
    InsertAndCrash(db, file, 1000);
    const std::string log = Utf16ToUtf8(file) + "-rows";
    std::string bytes;
    {
        std::ifstream in(log, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Records hold UTF-16 texts and a length before each, so the log's length is even.
    const size_t end = bytes.find_last_not_of('\0') + 1;
    ASSERT_LT(end, bytes.size());
    bytes.resize(end + end % 2);
    std::ofstream(log, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(db.CreateDataBase(file.c_str(), u"", u"", u"{AFTER}"), 1);
    EXPECT_TRUE(db.HasRowCount(u"{AFTER}", 1000));
}

// The journal of a deleted database file is not replayed into a new file of the same name.
TEST_F(ItemDbLibraryTest, NewFileDoesNotInheritAnOrphanJournal) {
    const std::string file = folder.path() + "/orphan.dat";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = db.CreateDataBase(Utf8ToUtf16(file).c_str(), u"", u"", u"{O}") == 1 &&
                  db.InsertRow(Insert(u"OLD", u"").c_str(), u"{O}") == 1;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(std::filesystem::exists(file + "-wal"));
    std::filesystem::remove(file);
    ASSERT_EQ(db.CreateDataBase(Utf8ToUtf16(file).c_str(), u"", u"", u"{NEW}"), 1);
    EXPECT_TRUE(db.HasRowCount(u"{NEW}", 0));
    EXPECT_EQ(db.InsertRow(Insert(u"NEW", u"").c_str(), u"{NEW}"), 1);
}
}  // namespace
