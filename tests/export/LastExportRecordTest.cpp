/*
 * Checks the binary record of the last export and the rule that decides whether a new run
 * continues the recorded PST file. Saved records are compared with bytes built by hand, and files
 * built by hand are loaded back. The field order is target folder, PST path, password, split size,
 * two reserved texts, then reserved numbers of 8, 4 and 4 bytes. The continuation tests save a
 * record below the target folder first, then ask for the path, which may also change the name and
 * password passed in.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ExportTestSupport.h"
#include "LastExportRecord.h"
#include "SpecialFolders.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Stream buffer iterators take every byte as it is, where formatted reading would skip white
// space. A file that cannot be opened gives an empty result.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the file is closed and complete when the statement ends. Older
// content is dropped.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Append(Bytes& bytes, std::initializer_list<int> values) {
    for (int v : values) bytes.push_back(uint8_t(v));
}

// Writes the low byte first, so U+00E4 becomes E4 00.
void AppendUtf16(Bytes& bytes, const std::u16string& text) {
    for (char16_t ch : text) Append(bytes, {ch & 0xFF, ch >> 8});
}

void AppendZeros(Bytes& bytes, size_t count) { bytes.insert(bytes.end(), count, 0); }

class LastExportRecordTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return folder.path() + "/" + name; }
    ScopedConfigHome config;
    TempFolder folder;
};

// Each text starts with FF FE FF and a length in UTF-16 units, not bytes: "C:\Out" has 6 units and
// takes 12 bytes after its prefix.
TEST_F(LastExportRecordTest, ByteLayoutOfASavedRecord) {
    ST_LAST_EXPORT_RECORD record;
    record.strTargetFolder = u"C:\\Out";
    record.strPstPath = u"C:\\Out\\a.pst";
    // Starts with old text to show that a successful save clears it.
    CString error = u"old";
    ASSERT_TRUE(record.Save(CString(File("a.last")), error));
    EXPECT_TRUE(error.IsEmpty());
    Bytes expected;
    Append(expected, {0xFF, 0xFE, 0xFF, 0x06});
    AppendUtf16(expected, u"C:\\Out");
    Append(expected, {0xFF, 0xFE, 0xFF, 0x0C});
    AppendUtf16(expected, u"C:\\Out\\a.pst");
    Append(expected, {0xFF, 0xFE, 0xFF, 0x00});  // no password
    AppendZeros(expected, 8);
    Append(expected, {0xFF, 0xFE, 0xFF, 0x00, 0xFF, 0xFE, 0xFF, 0x00});
    AppendZeros(expected, 8 + 8);
    EXPECT_EQ(ReadBytes(File("a.last")), expected);
}

TEST_F(LastExportRecordTest, NumbersAreLittleEndianTwosComplement) {
    ST_LAST_EXPORT_RECORD record;
    // Eight different bytes, so any wrong byte order shows up in the comparison.
    record.nSplitSize = 0x0102030405060708;
    record.nReserved3 = -2;
    record.nReserved4 = 0x0A0B0C0D;
    record.nReserved5 = -1;
    CString error;
    ASSERT_TRUE(record.Save(CString(File("n.last")), error));
    Bytes expected;
    Append(expected, {0xFF, 0xFE, 0xFF, 0, 0xFF, 0xFE, 0xFF, 0, 0xFF, 0xFE, 0xFF, 0});
    Append(expected, {8, 7, 6, 5, 4, 3, 2, 1});
    Append(expected, {0xFF, 0xFE, 0xFF, 0, 0xFF, 0xFE, 0xFF, 0});
    Append(expected, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x0C, 0x0B, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(ReadBytes(File("n.last")), expected);
}

TEST_F(LastExportRecordTest, LengthPrefixesOfLongTexts) {
    struct Case {
        int length;
        Bytes prefix;
    };
    // The length takes one byte up to 254, FF and 16 bits up to 65533, and FF FFFF and 32 bits
    // from there on. 65534 needs the long form because its 16-bit bytes, FE FF, are the ones that
    // follow FF in the UTF-16 tag. 70000 is 0x11170, stored as 70 11 01 00.
    const Case cases[] = {{254, {0xFF, 0xFE, 0xFF, 0xFE}},
                          {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
                          {65533, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
                          {65534, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
                          {70000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}}};
    for (const Case& c : cases) {
        ST_LAST_EXPORT_RECORD record;
        record.strTargetFolder = CString(u'f', c.length);
        CString error;
        ASSERT_TRUE(record.Save(CString(File("l.last")), error));
        Bytes bytes = ReadBytes(File("l.last"));
        ASSERT_GE(bytes.size(), c.prefix.size());
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + long(c.prefix.size())), c.prefix) << c.length;
        // An empty record has 44 bytes: five 4-byte text prefixes and 24 bytes of numbers. The 4
        // is taken off because the longer prefix replaces the empty one. For 255 units this gives
        // 44 + 6 - 4 + 510 = 556.
        EXPECT_EQ(bytes.size(), 44 + c.prefix.size() - 4 + size_t(c.length) * 2);
        ST_LAST_EXPORT_RECORD read;
        ASSERT_TRUE(LoadLastExportRecord(CString(File("l.last")), read, error)) << error.ToUtf8();
        EXPECT_EQ(read.strTargetFolder, record.strTargetFolder);
    }
}

TEST_F(LastExportRecordTest, RecordReadsBackWithItsPassword) {
    ST_LAST_EXPORT_RECORD record;
    record.strTargetFolder = u"/out";
    record.strPstPath = u"/out/Mail \u00e4\u65e5.pst";
    record.strPassword = u"s3cr\u00e9t";
    record.nSplitSize = 104857600;
    CString error;
    ASSERT_TRUE(record.Save(CString(File("r.last")), error));
    ST_LAST_EXPORT_RECORD read;
    ASSERT_TRUE(LoadLastExportRecord(CString(File("r.last")), read, error));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ(read.strTargetFolder, record.strTargetFolder);
    EXPECT_EQ(read.strPstPath, record.strPstPath);
    EXPECT_EQ(read.strPassword, record.strPassword);
    EXPECT_EQ(read.nSplitSize, 104857600);
}

TEST_F(LastExportRecordTest, PasswordIsNeverStoredInClear) {
    ST_LAST_EXPORT_RECORD record;
    record.strTargetFolder = u"/out";
    record.strPstPath = u"/out/a.pst";
    record.strPassword = u"hunter2";
    CString error;
    ASSERT_TRUE(record.Save(CString(File("p.last")), error));
    Bytes bytes = ReadBytes(File("p.last"));
    std::string raw(bytes.begin(), bytes.end());
    EXPECT_EQ(raw.find("hunter2"), std::string::npos);
    Bytes utf16;
    // Texts are stored as UTF-16, so the 8-bit search above would miss a clear password with zero
    // bytes between its letters.
    AppendUtf16(utf16, u"hunter2");
    EXPECT_EQ(raw.find(std::string(utf16.begin(), utf16.end())), std::string::npos);
    // Another user (another key) cannot unprotect it and gets the field as it stands.
    ScopedConfigHome otherUser;
    ST_LAST_EXPORT_RECORD read;
    // Loading still succeeds: a password that cannot be unprotected does not make the record
    // unreadable.
    ASSERT_TRUE(LoadLastExportRecord(CString(File("p.last")), read, error));
    EXPECT_NE(read.strPassword, CString(u"hunter2"));
    EXPECT_FALSE(read.strPassword.IsEmpty());
}

TEST_F(LastExportRecordTest, FieldThatCannotBeUnprotectedIsThePassword) {
    Bytes bytes;
    for (const std::u16string& text : {std::u16string(u"/out"), std::u16string(u"/out/a.pst"), std::u16string(u"plain")}) {
        // One length byte is enough here, as all three texts are shorter than 255 units.
        Append(bytes, {0xFF, 0xFE, 0xFF, int(text.size())});
        AppendUtf16(bytes, text);
    }
    AppendZeros(bytes, 8);
    Append(bytes, {0xFF, 0xFE, 0xFF, 0, 0xFF, 0xFE, 0xFF, 0});
    AppendZeros(bytes, 16);
    WriteBytes(File("c.last"), bytes);
    ST_LAST_EXPORT_RECORD read;
    CString error;
    ASSERT_TRUE(LoadLastExportRecord(CString(File("c.last")), read, error));
    EXPECT_EQ(read.strPassword, CString(u"plain"));
}

// Texts of the older 8-bit form: a byte length below 255, or FF and a 16-bit length, or FF FFFF
// and a 32-bit length; mixed freely with UTF-16 texts.
TEST_F(LastExportRecordTest, ReadsTheUntagged8BitForm) {
    const std::string longPath = "/out/" + std::string(300, 'p') + ".pst";
    Bytes bytes;
    Append(bytes, {4});
    for (char ch : std::string("/out")) bytes.push_back(uint8_t(ch));
    // The path has 5 + 300 + 4 = 309 bytes, 0x135, so the length is stored as 35 01.
    Append(bytes, {0xFF, int(longPath.size() & 0xFF), int(longPath.size() >> 8)});
    for (char ch : longPath) bytes.push_back(uint8_t(ch));
    // A length of 3 would fit in one byte. The long form shows that the reader follows the form it
    // finds, not the one a writer would choose.
    Append(bytes, {0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 'p', 'w', 'd'});
    Append(bytes, {0x00, 0x00, 0x40, 0x06, 0, 0, 0, 0});  // 104857600
    Append(bytes, {2, 0xC3, 0xA4});                         // UTF-8 "ä"
    Append(bytes, {0xFF, 0xFE, 0xFF, 1, 'x', 0});
    AppendZeros(bytes, 16);
    WriteBytes(File("old.last"), bytes);
    ST_LAST_EXPORT_RECORD read;
    CString error;
    ASSERT_TRUE(LoadLastExportRecord(CString(File("old.last")), read, error)) << error.ToUtf8();
    EXPECT_EQ(read.strTargetFolder, CString(u"/out"));
    EXPECT_EQ(read.strPstPath, CString(longPath));
    EXPECT_EQ(read.strPassword, CString(u"pwd"));
    EXPECT_EQ(read.nSplitSize, 104857600);
    EXPECT_EQ(read.strReserved1, CString(u"\u00e4"));
    EXPECT_EQ(read.strReserved2, CString(u"x"));
}

TEST_F(LastExportRecordTest, ShortFileKeepsTheFieldsReadSoFar) {
    Bytes bytes;
    Append(bytes, {0xFF, 0xFE, 0xFF, 2});
    AppendUtf16(bytes, u"/o");
    Append(bytes, {0xFF, 0xFE, 0xFF, 200, 'a', 0});  // claims far more than the file holds
    WriteBytes(File("s.last"), bytes);
    ST_LAST_EXPORT_RECORD read;
    // Values set beforehand show which fields a failed load leaves alone: the PST path is not
    // replaced by a part of its text, and the split size after it is not reached.
    read.strPstPath = u"before";
    read.nSplitSize = 7;
    CString error;
    EXPECT_FALSE(LoadLastExportRecord(CString(File("s.last")), read, error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_EQ(read.strTargetFolder, CString(u"/o"));
    EXPECT_EQ(read.strPstPath, CString(u"before"));
    EXPECT_EQ(read.nSplitSize, 7);
}

// A record that does not exist returns false without an error text, unlike a damaged one, so
// callers can tell the two apart. An empty path counts as missing too.
TEST_F(LastExportRecordTest, MissingFileLeavesTheErrorTextAlone) {
    ST_LAST_EXPORT_RECORD read;
    CString error = u"untouched";
    EXPECT_FALSE(LoadLastExportRecord(CString(File("none.last")), read, error));
    EXPECT_FALSE(LoadLastExportRecord(CString(), read, error));
    EXPECT_EQ(error, CString(u"untouched"));
}

TEST_F(LastExportRecordTest, SaveIntoAMissingFolderFailsWithTheSystemText) {
    ST_LAST_EXPORT_RECORD record;
    CString error;
    EXPECT_FALSE(record.Save(CString(File("missing/x.last")), error));
    EXPECT_EQ(error, CString(u"No such file or directory\r\n"));
}

TEST_F(LastExportRecordTest, SaveReplacesTheFileWhole) {
    // Longer than the new record, so a tail left from the old file would show in the size.
    WriteBytes(File("w.last"), Bytes(500, 0xAB));
    ST_LAST_EXPORT_RECORD record;
    CString error;
    ASSERT_TRUE(record.Save(CString(File("w.last")), error));
    EXPECT_EQ(ReadBytes(File("w.last")).size(), 44u);
    // A single entry in the folder shows that saving leaves no helper file beside the record.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST_F(LastExportRecordTest, RecordPathIsBelowFileLog) {
    // The closing slash of the folder is not doubled, and asking for the path also creates the
    // FileLog folder.
    EXPECT_EQ(GetLastExportRecordPath(CString(folder.path() + "/"), u"Mail"), CString(folder.path() + "/FileLog/Mail.last"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() + "/FileLog"));
}

// The continuation rule.
class ContinuationTest : public LastExportRecordTest {
protected:
    void SetUp() override { target = CString(folder.path()); }
    // A record naming `pst` (a file of `size` bytes unless size < 0) with the recorded split.
    void Record(const CString& pst, int64_t size, int64_t recordedSplit) {
        if (size >= 0) {
            std::ofstream(pst.ToUtf8()).close();
            // Extends the empty file to the wanted size without writing data, which keeps cases of
            // several thousand MB quick.
            ASSERT_EQ(truncate(pst.ToUtf8().c_str(), off_t(size)), 0);
        }
        ST_LAST_EXPORT_RECORD record;
        record.strTargetFolder = target;
        record.strPstPath = pst;
        record.strPassword = u"recorded";
        record.nSplitSize = recordedSplit;
        CString error;
        ASSERT_TRUE(record.Save(GetLastExportRecordPath(target, u"Mail"), error));
    }
    CString target;
};

TEST_F(ContinuationTest, Table) {
    constexpr int64_t MB = 1024 * 1024;
    struct Case {
        const char* what;
        int64_t size;  // of the recorded file; -1: it does not exist
        int64_t recordedSplit;
        int64_t split;
        bool continued;
    };
    // The limit is the larger of the recorded and the current split size, and the file goes on
    // while it is smaller than that. With 500 MB, a recorded split of 1024 MB and a current one of
    // 100 MB, the limit is 1024 MB and the file continues. Zero on both sides means no limit.
    const Case cases[] = {
        {"full at the split size", 100 * MB, 100 * MB, 100 * MB, false},
        {"just below the split size", 100 * MB - 1, 100 * MB, 100 * MB, true},
        {"splitting off on both sides", 5000 * MB, 0, 0, true},
        {"the larger recorded split counts", 500 * MB, 1024 * MB, 100 * MB, true},
        {"full at the recorded split", 1024 * MB, 1024 * MB, 100 * MB, false},
        {"the larger current split counts", 500 * MB, 100 * MB, 1024 * MB, true},
        {"an empty file goes on", 0, 100 * MB, 100 * MB, true},
        {"recorded file deleted", -1, 0, 0, false},
    };
    for (const Case& c : cases) {
        const CString pst = target + u"/Mail.pst";
        // Removes the file of the case before, which the case with a deleted file would otherwise
        // still find.
        std::filesystem::remove(pst.ToUtf8());
        Record(pst, c.size, c.recordedSplit);
        CString name = u"Mail", password = u"typed";
        const CString path = GetContinuationPstPath(target, name, u"pst", password, c.split);
        if (c.continued) {
            EXPECT_EQ(path, pst) << c.what;
            // A continued file keeps the password it was recorded with, so the typed one is
            // replaced.
            EXPECT_EQ(password, CString(u"recorded")) << c.what;
        } else {
            // A full Mail.pst still occupies its name, so the next free one is Mail1.pst; a
            // deleted one leaves Mail.pst free. Several cases expect Mail1.pst, which works
            // because asking for a path does not create the file.
            EXPECT_EQ(path, c.size < 0 ? pst : target + u"/Mail1.pst") << c.what;
            EXPECT_EQ(password, CString(u"typed")) << c.what;
        }
    }
}

TEST_F(ContinuationTest, EmptyRecordedPathOrNoRecordStartsAUniqueFile) {
    CString name = u"Mail", password = u"typed";
    EXPECT_EQ(GetContinuationPstPath(target, name, u"pst", password, 0), target + u"/Mail.pst");
    // Now there is a record, but its PST path is empty, and the result must be the same as without
    // one.
    Record(CString(), -1, 0);
    EXPECT_EQ(GetContinuationPstPath(target, name, u"pst", password, 0), target + u"/Mail.pst");
    EXPECT_EQ(password, CString(u"typed"));
}

TEST_F(ContinuationTest, UniqueFileMayRenameTheName) {
    std::ofstream((target + u"/Mail.pst").ToUtf8()).close();
    CString name = u"Mail", password;
    EXPECT_EQ(GetContinuationPstPath(target, name, u"pst", password, 0), target + u"/Mail1.pst");
    // The name is changed along with the path, so the caller's name keeps matching the file.
    EXPECT_EQ(name, CString(u"Mail1"));
}

// The record is read through a copy in the user's data folder, which is removed afterwards.
TEST_F(ContinuationTest, TemporaryCopyIsRemoved) {
    Record(target + u"/Mail.pst", 10, 0);
    const std::string copies = GetUserDataFolder().ToUtf8() + "/OstrelTemp";
    CString name = u"Mail", password;
    EXPECT_EQ(GetContinuationPstPath(target, name, u"pst", password, 0), target + u"/Mail.pst");
    // The folder has to exist before is_empty may be asked, and its presence shows that the copy
    // went through here.
    ASSERT_TRUE(std::filesystem::is_directory(copies));
    EXPECT_TRUE(std::filesystem::is_empty(copies));
}
}  // namespace
