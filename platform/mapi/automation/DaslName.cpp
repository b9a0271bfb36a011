#include "DaslName.h"

#include "CString.h"

namespace mapi {

namespace {
const char16_t kHost[] = u"://schemas.microsoft.com/mapi/";

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
    return text.size() >= prefix.size() && CString(text.substr(0, prefix.size())).CompareNoCase(CString(prefix)) == 0;
}

// `digits` hexadecimal digits, optionally after "0x" (or "x" when `allowBareX`).
std::optional<uint32_t> ParseHex(std::u16string text, size_t digits, bool allowBareX) {
    if (StartsWithNoCase(text, u"0x")) text = text.substr(2);
    else if (allowBareX && StartsWithNoCase(text, u"x")) text = text.substr(1);
    if (text.size() != digits) return std::nullopt;
    uint32_t value = 0;
    for (char16_t c : text) {
        int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
        if (d < 0) return std::nullopt;
        value = value * 16 + uint32_t(d);
    }
    return value;
}

// "{GUID}/rest": the set and what follows its slash.
std::optional<std::pair<Guid, std::u16string>> SplitSet(const std::u16string& text) {
    if (text.size() < 40 || text[38] != u'/') return std::nullopt;
    std::optional<Guid> guid = ParseGuid(text.substr(0, 38));
    if (!guid) return std::nullopt;
    return std::make_pair(*guid, text.substr(39));
}

std::optional<DaslName> ById(const std::u16string& rest) {
    auto split = SplitSet(rest);
    if (!split) return std::nullopt;
    std::optional<uint32_t> idAndType = ParseHex(split->second, 8, false);
    if (!idAndType) return std::nullopt;
    DaslName name;
    name.tag = PROP_TAG(PropType(*idAndType & 0xFFFF), 0);
    name.named = NamedProp{split->first, false, *idAndType >> 16, {}};
    return name;
}

std::optional<DaslName> ByString(const std::u16string& rest) {
    auto split = SplitSet(rest);
    if (!split || split->second.empty()) return std::nullopt;
    std::u16string text = split->second;
    DaslName name;
    size_t slash = text.rfind(u'/');
    if (slash != std::u16string::npos && slash > 0) {
        if (std::optional<uint32_t> type = ParseHex(text.substr(slash + 1), 8, false)) {
            name.tag = PROP_TAG(PropType(*type & 0xFFFF), 0);
            text = text.substr(0, slash);
        }
    }
    name.named = NamedProp{split->first, true, 0, text};
    return name;
}
}  // namespace

std::optional<DaslName> ParseDaslName(const std::u16string& text) {
    size_t host = text.find(u"://");
    if (host == std::u16string::npos || !StartsWithNoCase(text.substr(host), kHost)) return std::nullopt;
    CString scheme(text.substr(0, host));
    if (scheme.CompareNoCase(u"http") != 0 && scheme.CompareNoCase(u"https") != 0) return std::nullopt;
    std::u16string path = text.substr(host + std::char_traits<char16_t>::length(kHost));
    if (StartsWithNoCase(path, u"proptag/")) {
        std::optional<uint32_t> tag = ParseHex(path.substr(8), 8, true);
        if (!tag) return std::nullopt;
        return DaslName{*tag, std::nullopt};
    }
    if (StartsWithNoCase(path, u"id/")) return ById(path.substr(3));
    if (StartsWithNoCase(path, u"string/")) return ByString(path.substr(7));
    return std::nullopt;
}

}  // namespace mapi
