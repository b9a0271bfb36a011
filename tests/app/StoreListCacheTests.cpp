// The store-list cache file: its name from the profile name, and reading what earlier exports,
// damage or a hand left in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "StoreListCache.h"

inline void PrintTo(const CString& text, std::ostream* out) { *out << '"' << text.ToUtf8() << '"'; }

namespace {
namespace fs = std::filesystem;

class StoreListCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::temp_directory_path() / ("store-list-cache-" + std::to_string(getpid()));
    fs::remove_all(data_);
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
  }
  void TearDown() override {
    if (old_.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", old_.c_str(), 1);
    std::error_code error;
    fs::remove_all(data_, error);
  }
  fs::path Folder() const { return data_ / "Drevik Vantrel 17" / "StoreList"; }

  fs::path data_;
  std::string old_;
};

TEST(StoreListCacheNames, InterleaveTextRepeatsTheShorterBesideTheLonger) {
  EXPECT_EQ(InterleaveText(u"Outlook", u"ProfileAL"), CString(u"POruotflioloekAOLu"));
  EXPECT_EQ(InterleaveText(u"Outlook Work", u"ProfileAL"), CString(u"OPurtolfoiolke AWLoPrrko"));
  EXPECT_EQ(InterleaveText(u"ProfileAL", u"ProfileAL"), CString(u"PPrrooffiilleeAALL"));
  EXPECT_EQ(InterleaveText(u"", u"ProfileAL"), CString());
}

TEST_F(StoreListCacheTest, FileNamesStayPlainNamesOfTheCacheFolder) {
  EXPECT_EQ(StoreListCachePath(u""), CString());
  const std::string folder = Folder().string() + "/";
  struct Case {
    const char16_t* key;
    const char* fileName;
  };
  const Case cases[] = {
      {u"Outlook", "POruotflioloekAOLu.dat"},
      {u"Outlook Work", "OPurtolfoiolke AWLoPrrko.dat"},
      {u"../../x", "P.r.o_f.i.l_exA.L.dat"},  // no separator, no trailing dot
      {u"a\nb", "Par_obfai_lbeaA_Lb.dat"},    // no control character
  };
  for (const Case& c : cases) EXPECT_EQ(StoreListCachePath(c.key).ToUtf8(), folder + c.fileName);
  EXPECT_TRUE(fs::is_directory(Folder()));

  // Long names (in UTF-8 bytes) fit the file system and stay apart when they share a beginning.
  const CString longA = CString(u'\u00E9', 200) + u"A", longB = CString(u'\u00E9', 200) + u"B";
  const CString a = StoreListCachePath(longA), b = StoreListCachePath(longB);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, StoreListCachePath(longA));
  for (const CString& path : {a, b}) {
    EXPECT_LE(fs::path(path.ToUtf8()).filename().string().size(), 255u);
    EXPECT_EQ(path.Right(4), CString(u".dat"));
  }
  WriteStoreListCache(a, {u"one", u"two"});
  EXPECT_EQ(ReadStoreListCache(a), (std::vector<CString>{u"one", u"two"}));
}

TEST_F(StoreListCacheTest, ReadingKeepsWhatTheFileHoldsUpToDamage) {
  const CString path = StoreListCachePath(u"Outlook");
  const std::string file = path.ToUtf8();
  const std::vector<CString> names{u"Mailbox - Ann", u"Ünïcode \U0001F600", CString(u'x', 300)};
  WriteStoreListCache(path, names);
  EXPECT_EQ(ReadStoreListCache(path), names);

  struct Case {
    const char* name;
    std::string bytes;
    std::vector<CString> expected;
  };
  const std::string ann("\xFF\xFE\xFF\x03" "A\0n\0n\0", 10);
  const std::string bob("\xFF\xFE\xFF\x03" "B\0o\0b\0", 10);
  const Case cases[] = {
      {"empty file", "", {}},
      {"count 1: never used", std::string("\x01\0\0\0", 4) + ann, {}},
      {"count 2", std::string("\x02\0\0\0", 4) + ann + bob, {u"Ann", u"Bob"}},
      {"8-bit form", std::string("\x02\0\0\0", 4) + "\x03" "Ann" + "\x03" "Bob", {u"Ann", u"Bob"}},
      {"cut inside the second name", std::string("\x02\0\0\0", 4) + ann + bob.substr(0, 7), {u"Ann"}},
      {"count larger than the file", std::string("\xFF\xFF\xFF\xFF", 4) + ann + bob, {u"Ann", u"Bob"}},
  };
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(ReadStoreListCache(path), c.expected) << c.name;
  }
  fs::remove(file);
  EXPECT_EQ(ReadStoreListCache(path), std::vector<CString>{});
}
}  // namespace
