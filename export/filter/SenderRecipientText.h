// The sender and recipient texts of a message summary taken apart for the filter: a sender into
// its display name and address, a To text into its recipients' display names.
#pragma once
#include <vector>

#include "CString.h"

struct ST_NAME_AND_ADDRESS {
    CString strName;
    CString strAddress;
};

// "Name <address>": the name is the text before the first "<" (blanks kept) and the address the
// text after it, without its angle brackets and surrounding blanks. A text without "<", or one
// that starts with it, is all name.
ST_NAME_AND_ADDRESS SplitNameAndAddress(const CString& text);

// The display names of a To text whose entries end in ">," ("A <a@x>, B <b@y>" gives "A " and
// "B "); an entry without a name part is kept whole. A text without ">," is one entry.
std::vector<CString> SplitRecipientList(const CString& text);
