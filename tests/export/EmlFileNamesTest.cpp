// Names of .eml files: unique with a counter, cut to the 255 bytes of a file name at a
// character boundary.
#include <gtest/gtest.h>

#include <fstream>

#include "EmlFileNames.h"
#include "TempFolder.h"

namespace {

std::string FileName(const CString& path) {
    const std::string text = path.ToUtf8();
    return text.substr(text.rfind('/') + 1);
}

TEST(EmlFileNames, CountersFollowTheNamesTakenAndSkipFilesThatExist) {
    TempFolder folder;
    CEmlFileNames names;
    EXPECT_EQ(names.NextPath(u"a", u".eml"), u"");  // no folder yet
    names.SetFolder(CString(folder.Root()));
    std::ofstream(folder.Path("Report1.eml")) << "there already";
    std::vector<std::string> made;
    for (int i = 0; i < 4; ++i) {
        const CString path = names.NextPath(u" Report ", u".eml");
        std::ofstream(path.ToUtf8()) << "x";
        made.push_back(FileName(path));
    }
    EXPECT_EQ(made, (std::vector<std::string>{"Report.eml", "Report2.eml", "Report3.eml", "Report4.eml"}));
    EXPECT_EQ(FileName(names.NextPath(u"a/b:c", u".eml")), "abc.eml");
    EXPECT_EQ(FileName(names.NextPath(u"...", u".eml")), "Unknown.eml");
}

TEST(EmlFileNames, LongNamesAreCutAtACharacterBoundaryToFitWithTheirCounter) {
    TempFolder folder;
    CEmlFileNames names;
    names.SetFolder(CString(folder.Root()));
    struct Case {
        const char* name;
        std::u16string unit;
    };
    for (const Case& c : {Case{"ascii", u"a"}, Case{"two bytes", u"\u00e9"}, Case{"three bytes", u"\u65e5"},
                          Case{"four bytes", u"\U0001F600"}}) {
        SCOPED_TRACE(c.name);
        std::u16string subject;
        for (int i = 0; i < 300; ++i) subject += c.unit;
        for (int i = 0; i < 12; ++i) {
            const CString path = names.NextPath(CString(subject), u".eml");
            const std::string name = FileName(path);
            EXPECT_LE(name.size(), MAX_FILE_NAME_BYTES);
            EXPECT_GT(name.size(), MAX_FILE_NAME_BYTES - 4);
            // Whole characters only: the name reads back as the same UTF-16 text.
            EXPECT_EQ(CString(name).ToUtf8(), name);
            EXPECT_EQ(CString(name).str().find(u'\uFFFD'), std::u16string::npos);
            std::ofstream(path.ToUtf8()) << "x";
            EXPECT_TRUE(std::ifstream(path.ToUtf8()).good());
        }
    }
}

}  // namespace
