/*
 * Tests one message summary against the subject, From and To criteria. ApplyExportFilter splits
 * the sender and recipient texts and stores a match result for each criterion in the filter, and
 * EvaluateExportFilter combines the stored results. The filter thus carries the state of the last
 * item, so one filter object must not serve two items at once.
 */
#include "ExportFilter.h"

#include "SenderRecipientText.h"

namespace {
CString Folded(const CString& text) {
    CString folded = text;
    folded.Trim();
    folded.MakeLower();
    return folded;
}

// Excluding turns the match round. An empty keyword list counts as a match, so an excluding
// subject criterion without keywords lets no item pass.
bool Holds(bool enabled, bool include, bool matched) { return !enabled || (include ? matched : !matched); }
}  // namespace

bool MatchesAnyKeyword(const KeywordList& keywords, const CString& value) {
    if (keywords.empty()) return true;
    const CString text = Folded(value);
    if (text.IsEmpty()) return false;
    for (const CString& keyword : keywords) {
        if (text.Find(Folded(keyword)) >= 0) return true;
    }
    return false;
}

bool MatchSubjectFilter(const ST_EXPORT_FILTER& filter, const CString& subject) {
    return !filter.bSubjectEnabled || MatchesAnyKeyword(filter.lstSubjectKeywords, subject);
}

bool MatchFromFilter(const ST_EXPORT_FILTER& filter, const CString& name, const CString& address) {
    if (!filter.bFromEnabled) return true;
    if (!name.IsEmpty() && MatchesAnyKeyword(filter.lstFromKeywords, name)) return true;
    // The "@" must stand at position 1 or later: "a@x" is tested as an address, "@x" is not.
    return address.Find(u'@') >= 1 && MatchesAnyKeyword(filter.lstFromKeywords, address);
}

bool MatchRecipientList(const ST_EXPORT_FILTER& filter, const std::vector<CString>& recipients) {
    if (!filter.bToEnabled || filter.lstToKeywords.empty()) return true;
    for (const CString& recipient : recipients) {
        if (!recipient.IsEmpty() && MatchesAnyKeyword(filter.lstToKeywords, recipient)) return true;
    }
    return false;
}

bool EvaluateExportFilter(const ST_EXPORT_FILTER& filter) {
    return Holds(filter.bSubjectEnabled, filter.bSubjectInclude, filter.bSubjectMatched) &&
           Holds(filter.bFromEnabled, filter.bFromInclude, filter.bFromMatched) &&
           Holds(filter.bToEnabled, filter.bToInclude, filter.bToMatched);
}

bool ApplyExportFilter(ST_EXPORT_FILTER& filter, const ST_MSG_ITEM_SUMMARY& summary) {
    const ST_NAME_AND_ADDRESS sender = SplitNameAndAddress(summary.strFrom);
    filter.bFromMatched = MatchFromFilter(filter, sender.strName, sender.strAddress);
    filter.bToMatched = MatchRecipientList(filter, SplitRecipientList(summary.strTo));
    filter.bSubjectMatched = MatchSubjectFilter(filter, GetItemSubject(summary));
    return EvaluateExportFilter(filter);
}
