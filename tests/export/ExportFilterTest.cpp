#include <gtest/gtest.h>

#include "ExportFilter.h"
#include "SenderRecipientText.h"

namespace {
// One criterion as the filter panel sets it.
struct Criterion {
    bool enabled = false;
    bool include = true;
    KeywordList keywords;
};
const Criterion kOff;
Criterion Include(KeywordList keywords) { return {true, true, std::move(keywords)}; }
Criterion Exclude(KeywordList keywords) { return {true, false, std::move(keywords)}; }

struct FilterCase {
    const char* name;
    Criterion subject, from, to;
    const char16_t* itemSubject;
    const char16_t* itemFrom;
    const char16_t* itemTo;
    bool passes;
};

ST_EXPORT_FILTER MakeFilter(const FilterCase& c) {
    ST_EXPORT_FILTER filter;
    filter.lstSubjectKeywords = c.subject.keywords;
    filter.bSubjectEnabled = c.subject.enabled;
    filter.bSubjectInclude = c.subject.include;
    filter.lstFromKeywords = c.from.keywords;
    filter.bFromEnabled = c.from.enabled;
    filter.bFromInclude = c.from.include;
    filter.lstToKeywords = c.to.keywords;
    filter.bToEnabled = c.to.enabled;
    filter.bToInclude = c.to.include;
    return filter;
}

TEST(ExportFilter, DecidesEachItem) {
    const FilterCase cases[] = {
        {"no criterion on", kOff, kOff, kOff, u"", u"", u"", true},
        {"subject included", Include({u"invoice", u"ORDER"}), kOff, kOff, u"Re: Order 17", u"", u"", true},
        {"subject not included", Include({u"invoice", u"ORDER"}), kOff, kOff, u"Payment", u"", u"", false},
        {"subject excluded", Exclude({u"invoice", u"ORDER"}), kOff, kOff, u"Re: Order 17", u"", u"", false},
        {"other subject not excluded", Exclude({u"invoice"}), kOff, kOff, u"Payment", u"", u"", true},
        {"empty subject reads UnKnownSubject", Include({u"subject"}), kOff, kOff, u"  ", u"", u"", true},
        {"keywords trimmed", Include({u"  order \t"}), kOff, kOff, u"An ORDER", u"", u"", true},
        {"blank keyword matches any subject", Include({u"x", u"   "}), kOff, kOff, u"Payment", u"", u"", true},
        {"no wildcards", Include({u"ord*"}), kOff, kOff, u"order", u"", u"", false},
        {"sender by name", kOff, Include({u"smith"}), kOff, u"s", u"John Smith <john@mail.test>", u"", true},
        {"sender without name searched whole", kOff, Include({u"smith"}), kOff, u"s", u"<smith@mail.test>", u"", true},
        {"sender by address", kOff, Include({u"example"}), kOff, u"s", u"John <john@example.test>", u"", true},
        {"address starting with @ not searched", kOff, Include({u"example"}), kOff, u"s", u"John <@example.test>", u"",
         false},
        {"address without @ not searched", kOff, Include({u"example"}), kOff, u"s", u"John <example.test>", u"", false},
        {"sender excluded by address", kOff, Exclude({u"example"}), kOff, u"s", u"John <john@example.test>", u"", false},
        {"no sender with include", kOff, Include({u"smith"}), kOff, u"s", u"", u"", false},
        {"no sender with exclude", kOff, Exclude({u"smith"}), kOff, u"s", u"", u"", true},
        {"second recipient", kOff, kOff, Include({u"brown"}), u"s", u"", u"Ann Lee <ann@x.test>, Bob Brown <bob@y.test>",
         true},
        {"recipient address not searched", kOff, kOff, Include({u"y.test"}), u"s", u"",
         u"Ann Lee <ann@x.test>, Bob Brown <bob@y.test>", false},
        {"names without brackets are one entry", kOff, kOff, Include({u"bob"}), u"s", u"", u"Ann Lee; Bob Brown", true},
        {"no To text with include", kOff, kOff, Include({u"bob"}), u"s", u"", u"", false},
        {"no To text with exclude", kOff, kOff, Exclude({u"bob"}), u"s", u"", u"", true},
        {"no To keywords", kOff, kOff, Include({}), u"s", u"", u"", true},
        {"all three hold", Include({u"order"}), Include({u"smith"}), Exclude({u"boss"}), u"Order 1", u"Smith <s@a.test>",
         u"Ann <a@b.test>", true},
        {"one of three fails", Include({u"order"}), Include({u"smith"}), Exclude({u"ann"}), u"Order 1",
         u"Smith <s@a.test>", u"Ann <a@b.test>", false},
    };
    for (const FilterCase& c : cases) {
        ST_EXPORT_FILTER filter = MakeFilter(c);
        ST_MSG_ITEM_SUMMARY summary;
        summary.strSubject = c.itemSubject;
        summary.strFrom = c.itemFrom;
        summary.strTo = c.itemTo;
        EXPECT_EQ(ApplyExportFilter(filter, summary), c.passes) << c.name;
    }
}

TEST(ExportFilter, ResetTurnsEveryCriterionOff) {
    ST_EXPORT_FILTER filter = MakeFilter({"", Include({u"a"}), Include({u"b"}), Include({u"c"}), u"", u"", u"", false});
    filter.bFromMatched = true;
    filter.Reset();
    EXPECT_TRUE(filter.lstSubjectKeywords.empty() && filter.lstFromKeywords.empty() && filter.lstToKeywords.empty());
    EXPECT_FALSE(filter.bSubjectEnabled || filter.bFromEnabled || filter.bToEnabled || filter.bFromMatched);
    ST_MSG_ITEM_SUMMARY summary;
    EXPECT_TRUE(ApplyExportFilter(filter, summary));
}

TEST(ExportFilter, MatchesAnyKeyword) {
    EXPECT_TRUE(MatchesAnyKeyword({}, u""));
    EXPECT_FALSE(MatchesAnyKeyword({u""}, u"  "));
    EXPECT_TRUE(MatchesAnyKeyword({u"\u00c4RGER"}, u"Viel \u00e4rger"));
    EXPECT_FALSE(MatchesAnyKeyword({u"a b"}, u"ab"));
}

TEST(SenderRecipientText, SplitsNameAndAddress) {
    const struct {
        const char16_t *text, *name, *address;
    } cases[] = {
        {u"John Smith <john@mail.test>", u"John Smith ", u"john@mail.test"},
        {u"John <  john@mail.test > ", u"John ", u"john@mail.test"},
        {u"<john@mail.test>", u"<john@mail.test>", u""},
        {u"john@mail.test", u"john@mail.test", u""},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        const ST_NAME_AND_ADDRESS parts = SplitNameAndAddress(c.text);
        EXPECT_EQ(parts.strName, c.name) << CString(c.text).ToUtf8();
        EXPECT_EQ(parts.strAddress, c.address) << CString(c.text).ToUtf8();
    }
}

TEST(SenderRecipientText, SplitsRecipientLists) {
    const struct {
        const char16_t* text;
        std::vector<CString> names;
    } cases[] = {
        {u"Ann Lee <ann@x.test>, Bob Brown <bob@y.test>", {u"Ann Lee ", u"Bob Brown "}},
        {u"A <a@x> ,B <b@x> , C <c@x>", {u"A ", u"B ", u"C "}},
        {u"<a@x>,<b@x>", {u"<a@x", u"<b@x"}},
        {u"Ann Lee; Bob Brown", {u"Ann Lee; Bob Brown"}},
        {u">,>,", {}},
        {u"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitRecipientList(c.text), c.names) << CString(c.text).ToUtf8();
}
}  // namespace
