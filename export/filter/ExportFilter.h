// The filter of an export run: subject, sender ("From") and recipient ("To") criteria, each
// switched on or off, holding keywords and either including (the item must match) or excluding
// (the item must not match). An item passes when every criterion that is on holds. Matching is
// plain substring search, ignoring case and blanks at both ends.
#pragma once
#include <vector>

#include "CString.h"
#include "MsgItemSummary.h"

using KeywordList = std::vector<CString>;

struct ST_EXPORT_FILTER {
    // The criteria, as the filter panel fills them: keywords are stored as typed.
    KeywordList lstSubjectKeywords;
    bool bSubjectInclude = false;
    bool bSubjectEnabled = false;
    KeywordList lstFromKeywords;
    bool bFromInclude = false;
    bool bFromEnabled = false;
    KeywordList lstToKeywords;
    bool bToInclude = false;
    bool bToEnabled = false;
    // The results of the current item's tests.
    bool bSubjectMatched = false;
    bool bFromMatched = false;
    bool bToMatched = false;

    // No criterion on, nothing matched: every item passes.
    void Reset() { *this = ST_EXPORT_FILTER(); }
};

// TRUE for an empty list; FALSE for a value that is empty after trimming; else whether the
// lower-cased value contains any keyword, trimmed and lower-cased (a blank keyword is in every
// value).
bool MatchesAnyKeyword(const KeywordList& keywords, const CString& value);

// Each test is TRUE while its criterion is off.
bool MatchSubjectFilter(const ST_EXPORT_FILTER& filter, const CString& subject);
// The name matches, or an address that holds "@" after its first character does.
bool MatchFromFilter(const ST_EXPORT_FILTER& filter, const CString& name, const CString& address);
// TRUE with no To keywords; FALSE with no recipients; else whether any recipient matches.
bool MatchRecipientList(const ST_EXPORT_FILTER& filter, const std::vector<CString>& recipients);

// Whether every criterion that is on holds for the stored results.
bool EvaluateExportFilter(const ST_EXPORT_FILTER& filter);

// The filter of one item, as the run applies it: the From, To and subject tests in this order,
// each result stored in the filter, then their combination. TRUE when the item passes.
bool ApplyExportFilter(ST_EXPORT_FILTER& filter, const ST_MSG_ITEM_SUMMARY& summary);
