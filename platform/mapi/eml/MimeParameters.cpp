#include "MimeParameters.h"

#include <cstdio>

#include "TextUtf8.h"

namespace mapi::eml {

namespace {
constexpr size_t kFoldWidth = 78;
constexpr size_t kSectionWidth = 60;  // of a section's value, so that a section fits one line

bool IsAttributeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
}

// `text` as units that must stay together: one per character, each percent-encoded as needed.
std::vector<std::string> EncodedCharacters(std::string_view text) {
    std::vector<std::string> units;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool continues = !units.empty() && (c & 0xC0) == 0x80;
        std::string encoded;
        if (IsAttributeChar(text[i])) {
            encoded = std::string(1, text[i]);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded = hex;
        }
        if (continues) units.back() += encoded;
        else units.push_back(encoded);
    }
    return units;
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The "name=value" items of one parameter, one per section.
std::vector<std::string> ParameterItems(const MimeParameter& parameter) {
    const auto& [name, value] = parameter;
    std::string quoted = Quoted(value);
    if (IsAscii(value) && quoted.size() <= kSectionWidth) return {name + "=" + quoted};
    std::vector<std::string> sections;
    if (IsAscii(value)) {  // long ASCII: quoted sections
        for (size_t at = 0; at < value.size(); at += kSectionWidth)
            sections.push_back(Quoted(std::string_view(value).substr(at, kSectionWidth)));
    } else {
        std::string section = "UTF-8''";
        for (const std::string& unit : EncodedCharacters(value)) {
            if (section.size() + unit.size() > kSectionWidth && !section.empty() && section != "UTF-8''") {
                sections.push_back(section);
                section.clear();
            }
            section += unit;
        }
        sections.push_back(section);
    }
    const char* star = IsAscii(value) ? "" : "*";
    if (sections.size() == 1) return {name + star + "=" + sections.front()};
    std::vector<std::string> items;
    for (size_t i = 0; i < sections.size(); ++i)
        items.push_back(name + "*" + std::to_string(i) + star + "=" + sections[i]);
    return items;
}
}  // namespace

std::string HeaderWithParameters(std::string_view headerName, std::string_view token,
                                 const std::vector<MimeParameter>& parameters) {
    std::string out(1, ' ');
    out += token;
    size_t column = headerName.size() + 1 + out.size();
    for (const MimeParameter& parameter : parameters) {
        for (const std::string& item : ParameterItems(parameter)) {
            out += ';';
            if (column + 2 + item.size() > kFoldWidth) {
                out += "\n\t";
                column = 8;  // a tab counts as reaching the next tab stop
            } else {
                out += ' ';
                column += 2;
            }
            out += item;
            column += item.size();
        }
    }
    return out + "\n";
}

}  // namespace mapi::eml
