#include "HeaderBlock.h"

#include <algorithm>
#include <array>

#include "TextUtf8.h"

namespace mapi::eml {

namespace {
constexpr size_t kFoldWidth = 78;

bool IsWsp(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> SplitLines(std::string_view block) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i] != '\r' && block[i] != '\n') continue;
        lines.push_back(block.substr(start, i - start));
        if (block[i] == '\r' && i + 1 < block.size() && block[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < block.size()) lines.push_back(block.substr(start));
    return lines;
}

bool IsFieldName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u > 32 && u < 127 && c != ':';
    });
}

std::string CleanValue(std::string value) {
    std::replace_if(value.begin(), value.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    }, ' ');
    size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    size_t last = value.find_last_not_of(" \t");
    return value.substr(first, last - first + 1);
}
}  // namespace

std::vector<HeaderField> ParseHeaderBlock(std::string_view block) {
    std::vector<HeaderField> fields;
    bool inField = false;  // whether a continuation line belongs to fields.back()
    for (std::string_view line : SplitLines(block)) {
        if (line.empty()) {
            if (!fields.empty()) break;
            continue;
        }
        if (IsWsp(line[0])) {
            if (inField) fields.back().value.append(line);
            continue;
        }
        size_t colon = line.find(':');
        std::string_view name = colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
        while (!name.empty() && IsWsp(name.back())) name.remove_suffix(1);
        inField = IsFieldName(name);
        if (inField) fields.push_back({std::string(name), std::string(line.substr(colon + 1))});
    }
    for (HeaderField& field : fields) field.value = CleanValue(std::move(field.value));
    return fields;
}

bool DescribesBodyStructure(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kStructural = {
        "content-type",     "content-transfer-encoding", "content-disposition", "content-id",
        "content-description", "content-length",        "content-md5",         "content-location",
        "content-base",     "mime-version",              "x-ms-tnef-correlator", "x-ms-has-attach"};
    std::string lower = ToLowerAscii(name);
    return std::find(kStructural.begin(), kStructural.end(), lower) != kStructural.end();
}

std::string FoldHeaderValue(std::string_view name, std::string_view value) {
    std::string out = " ";
    size_t lineLength = name.size() + 2;  // "name: "
    size_t i = 0;
    while (i < value.size()) {
        // One segment: the white space before a word, then the word.
        size_t wordStart = i;
        while (wordStart < value.size() && IsWsp(value[wordStart])) ++wordStart;
        if (wordStart == value.size()) break;  // trailing white space would fold into a blank line
        size_t wordEnd = wordStart;
        while (wordEnd < value.size() && !IsWsp(value[wordEnd])) ++wordEnd;
        size_t segmentLength = wordEnd - i;
        if (wordStart > i && lineLength + segmentLength > kFoldWidth) {
            out += '\n';  // the segment's white space starts the continuation line
            lineLength = 0;
        }
        out.append(value.substr(i, segmentLength));
        lineLength += segmentLength;
        i = wordEnd;
    }
    out += '\n';
    return out;
}

}  // namespace mapi::eml
