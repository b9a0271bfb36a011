#include <gtest/gtest.h>

#include "HeaderBlock.h"

namespace mapi::eml {
namespace {

struct BlockCase {
    const char* label;
    std::string block;
    std::vector<HeaderField> fields;
};

class HeaderBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(HeaderBlocks, SplitIntoUnfoldedFields) { EXPECT_EQ(ParseHeaderBlock(GetParam().block), GetParam().fields); }

INSTANTIATE_TEST_SUITE_P(
    Forms, HeaderBlocks,
    ::testing::Values(
        BlockCase{"Folded", "Subject: a\r\n b\r\n\tc\r\nTo: x@y\r\n", {{"Subject", "a b\tc"}, {"To", "x@y"}}},
        BlockCase{"BareLineFeedsAndCarriageReturns", "A: 1\nB: 2\rC: 3", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        BlockCase{"LeadingVersionLineAndBlankLines",
                  "\r\nMicrosoft Mail Internet Headers Version 2.0\r\n continued junk\r\nX-A:  v  \r\n",
                  {{"X-A", "v"}}},
        BlockCase{"EndsAtTheFirstEmptyLine", "A: 1\r\n\r\nB: 2\r\n", {{"A", "1"}}},
        BlockCase{"SpaceBeforeColonAndEmptyValue", "Subject : s\r\nX-Empty:\r\n", {{"Subject", "s"}, {"X-Empty", ""}}},
        BlockCase{"ControlCharactersAndBadNames", "X-Bin: a\x01\x7F" "b\r\nBad Name: x\r\n\r\n",
                  {{"X-Bin", "a  b"}}},
        BlockCase{"MboxFromLineIsNoField", "From someone@example.com Mon Jan  1 00:00:00 2024\r\nFrom: a@b\r\n",
                  {{"From", "a@b"}}}),
    [](const auto& info) { return std::string(info.param.label); });

std::string Unfold(const std::string& raw) {
    std::string out;
    for (char c : raw)
        if (c != '\n') out += c;
    return out;
}

TEST(FoldHeaderValue, KeepsLinesShortAndUnfoldsToTheValue) {
    std::string value;
    for (int i = 0; i < 40; ++i) value += (i ? " word" : "word") + std::to_string(i);
    std::string raw = FoldHeaderValue("X-Long", value);
    EXPECT_EQ(Unfold(raw), " " + value);
    size_t start = 0;
    for (size_t end = raw.find('\n'); end != std::string::npos; start = end + 1, end = raw.find('\n', start)) {
        size_t width = end - start + (start == 0 ? 7 : 0);  // "X-Long:" precedes the first line
        EXPECT_LE(width, 78u) << raw;
        if (start) {
            EXPECT_EQ(raw[start], ' ');  // continuation lines start with white space
        }
    }
}

TEST(FoldHeaderValue, LeavesAnUnbreakableWordWholeAndDropsTrailingSpace) {
    std::string word(200, 'x');
    EXPECT_EQ(FoldHeaderValue("DKIM-Signature", word + " \t"), " " + word + "\n");
    EXPECT_EQ(FoldHeaderValue("X", "a\tb"), " a\tb\n");
    EXPECT_EQ(FoldHeaderValue("X", ""), " \n");
}

TEST(DescribesBodyStructure, NamesTheFieldsOfTheOldBody) {
    for (const char* name : {"Content-Type", "content-transfer-encoding", "MIME-Version", "Content-Disposition",
                             "Content-ID", "X-MS-TNEF-Correlator"})
        EXPECT_TRUE(DescribesBodyStructure(name)) << name;
    for (const char* name : {"Content-Language", "Content-Class", "Subject", "Received", "X-Content-Type"})
        EXPECT_FALSE(DescribesBodyStructure(name)) << name;
}

}  // namespace
}  // namespace mapi::eml
