// The links between an HTML body and the images it shows inline: cid: URLs and Content-IDs.
#pragma once
#include <set>
#include <string>
#include <string_view>

namespace mapi::eml {

// A msg-id as stored (PR_ATTACH_CONTENT_ID, PR_INTERNET_MESSAGE_ID) in the form a header carries
// between its angle brackets: no brackets or surrounding spaces, and any byte a header cannot
// hold percent-encoded, the way a cid: URL writes it.
std::string BareMsgId(std::string_view contentId);

// Content-IDs that `html` refers to with cid: URLs, percent-decoded and in lower case
// (mail programs match them regardless of case).
std::set<std::string> CidReferences(std::string_view html);

}  // namespace mapi::eml
