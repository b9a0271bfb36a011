/*
 * Cuts sender and recipient texts at the first "<" and at the ">," between entries, by plain
 * search without regard to quotation marks.
 */
#include "SenderRecipientText.h"

namespace {
constexpr char16_t kEntryEnd[] = u">,";

// An entry is cut to its display name when one stands before its "<".
CString DisplayNameOf(const CString& entry) {
    const int bracket = entry.Find(u'<');
    return bracket >= 1 ? entry.Left(bracket) : entry;
}
}  // namespace

ST_NAME_AND_ADDRESS SplitNameAndAddress(const CString& text) {
    ST_NAME_AND_ADDRESS parts;
    const int bracket = text.Find(u'<');
    if (bracket < 1) {
        parts.strName = text;
        return parts;
    }
    parts.strName = text.Left(bracket);
    parts.strAddress = text.Mid(bracket + 1);
    parts.strAddress.TrimRight().TrimRight(u'>').TrimRight();
    parts.strAddress.TrimLeft().TrimLeft(u'<').TrimLeft();
    return parts;
}

std::vector<CString> SplitRecipientList(const CString& text) {
    CString rest = text;
    // Blanks around the comma go step by step: "A <a> , B <b>" becomes "A <a>, B <b>" and then "A
    // <a>,B <b>".
    rest.Replace(u"> ,", kEntryEnd);
    rest.Replace(u">, ", kEntryEnd);
    rest.Replace(u"> , ", kEntryEnd);
    rest.Trim(kEntryEnd);
    std::vector<CString> names;
    for (int end = rest.Find(kEntryEnd); end > 0; end = rest.Find(kEntryEnd)) {
        CString entry = rest.Left(end);
        entry.Trim(kEntryEnd);
        if (!entry.IsEmpty()) names.push_back(DisplayNameOf(entry));
        // Skipping both characters of ">," shortens the text on every pass, so the loop ends.
        rest = rest.Mid(end + 2);
        rest.Trim(kEntryEnd);
    }
    if (!rest.IsEmpty()) names.push_back(DisplayNameOf(rest));
    return names;
}
