// Header fields as text: the block kept in PR_TRANSPORT_MESSAGE_HEADERS split into fields, and
// values folded back into lines for writing.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace mapi::eml {

struct HeaderField {
    std::string name;
    std::string value;  // unfolded, trimmed; control characters other than tab replaced by spaces
    bool operator==(const HeaderField&) const = default;
};

// The fields of a header block, in order. Lines that are neither a field nor its continuation
// (such as a leading "Microsoft Mail Internet Headers Version 2.0") are skipped; the first empty
// line after a field ends the block.
std::vector<HeaderField> ParseHeaderBlock(std::string_view block);

// True for the fields that describe the body structure of the original message
// (Content-Type, Content-Transfer-Encoding, MIME-Version, ...), which a rebuilt body replaces.
bool DescribesBodyStructure(std::string_view name);

// The raw value GMime writes after "name:": a leading space, the value folded at white space so
// lines stay within 78 characters where the words allow, and a line feed after each line.
std::string FoldHeaderValue(std::string_view name, std::string_view value);

}  // namespace mapi::eml
