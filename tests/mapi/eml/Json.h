// A small JSON value for writing the expected facts the .eml checker reads.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace mapi::eml::test {

class Json {
public:
    static Json Object() { return Json(Kind::Object); }
    static Json Array() { return Json(Kind::Array); }
    static Json Null() { return Json(Kind::Null); }
    Json(const char* text) : Json(std::string(text)) {}
    Json(std::string text) : kind_(Kind::String), text_(std::move(text)) {}

    Json& Set(const std::string& key, Json value) {
        members_.emplace_back(key, std::move(value));
        return *this;
    }
    Json& Add(Json value) {
        members_.emplace_back(std::string(), std::move(value));
        return *this;
    }
    std::string Dump() const;

private:
    enum class Kind { Null, String, Array, Object };
    explicit Json(Kind kind) : kind_(kind) {}
    static std::string Quote(const std::string& text);

    Kind kind_;
    std::string text_;
    std::vector<std::pair<std::string, Json>> members_;
};

inline std::string Json::Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;  // UTF-8 passes through
        }
    }
    return out + "\"";
}

inline std::string Json::Dump() const {
    switch (kind_) {
    case Kind::Null: return "null";
    case Kind::String: return Quote(text_);
    default: break;
    }
    std::string out = kind_ == Kind::Array ? "[" : "{";
    for (size_t i = 0; i < members_.size(); ++i) {
        if (i) out += ",";
        if (kind_ == Kind::Object) out += Quote(members_[i].first) + ":";
        out += members_[i].second.Dump();
    }
    return out + (kind_ == Kind::Array ? "]" : "}");
}

}  // namespace mapi::eml::test
