#include "RtfText.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "CodePage.h"

namespace mapi {

namespace {
// Destinations whose text is not part of the document's visible content.
const std::set<std::string_view> kSkippedDestinations = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf",
    "footer", "footerl", "footerr", "footerf", "fldinst", "listtable", "listoverridetable", "revtbl",
    "rsidtbl", "generator", "xmlnstbl", "filetbl", "themedata", "colorschememapping", "datastore",
    "latentstyles", "pgdsctbl", "footnote", "annotation", "atnid", "atnauthor", "bkmkstart", "bkmkend",
    "protusertbl", "userprops", "docvar", "nonshppict", "mmathPr", "pntxta", "pntxtb",
};

// Control words that stand for one character.
const std::map<std::string_view, char16_t> kSymbols = {
    {"tab", u'\t'},       {"cell", u'\t'},       {"emdash", 0x2014},    {"endash", 0x2013},
    {"lquote", 0x2018},   {"rquote", 0x2019},    {"ldblquote", 0x201C}, {"rdblquote", 0x201D},
    {"bullet", 0x2022},   {"emspace", 0x2003},   {"enspace", 0x2002},   {"qmspace", 0x2005},
    {"zwj", 0x200D},      {"zwnj", 0x200C},      {"ltrmark", 0x200E},   {"rtlmark", 0x200F},
};

const std::set<std::string_view> kLineBreaks = {"par", "line", "sect", "page", "row"};

// The Windows code page of an RTF font charset (\fcharsetN); 0 keeps the document's.
uint32_t CharsetCodePage(int charset) {
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
    }
}

bool IsStateful(uint32_t codepage) {
    return codepage == 1200 || codepage == 1201 || codepage == 65000 || (codepage >= 50220 && codepage <= 50229) ||
           codepage == 52936;
}

class RtfInterpreter {
public:
    enum class Mode { Html, Text };
    RtfInterpreter(const std::string& rtf, Mode mode) : rtf_(rtf), mode_(mode) { stack_.emplace_back(); }

    std::u16string Run() {
        while (pos_ < rtf_.size()) {
            char c = rtf_[pos_++];
            switch (c) {
            case '{':
                stack_.push_back(stack_.back());
                groupStart_ = true;
                starred_ = false;
                ucSkip_ = 0;
                break;
            case '}':
                if (stack_.size() > 1) stack_.pop_back();
                groupStart_ = starred_ = false;
                ucSkip_ = 0;
                break;
            case '\\': Control(); break;
            case '\r':
            case '\n': break;
            default: TextRun(pos_ - 1);
            }
        }
        Flush();
        return std::move(out_);
    }

private:
    struct State {
        bool skip = false;       // inside a destination that holds no content
        bool htmlrtf = false;    // inside \htmlrtf: RTF-only rendering of the HTML
        bool htmlTag = false;    // inside an \*\htmltag destination
        bool fontTable = false;  // inside \fonttbl
        int font = -1;
        int uc = 1;              // fallback characters after \uN
    };

    State& St() { return stack_.back(); }
    bool Visible() { return !St().skip && (mode_ == Mode::Text || St().htmlTag || !St().htmlrtf); }

    // Asked for every byte of text: the answer for the last font is kept until the font table or
    // the document's code page changes.
    uint32_t CurrentCodePage() {
        if (mode_ == Mode::Html && St().htmlTag) return ansiCodePage_;
        const int font = St().font >= 0 ? St().font : defaultFont_;
        if (!fontCodePageKnown_ || font != lastFont_) {
            auto it = fontCodePages_.find(font);
            lastFont_ = font;
            lastFontCodePage_ = it != fontCodePages_.end() ? it->second : 0;
            fontCodePageKnown_ = true;
        }
        return lastFontCodePage_ ? lastFontCodePage_ : ansiCodePage_;
    }

    void Control() {
        if (pos_ >= rtf_.size()) return;
        char c = rtf_[pos_];
        if (std::isalpha(uint8_t(c))) {
            size_t start = pos_;
            while (pos_ < rtf_.size() && std::isalpha(uint8_t(rtf_[pos_]))) ++pos_;
            std::string_view name(rtf_.data() + start, pos_ - start);
            bool hasParam = false, negative = false;
            long param = 0;
            if (pos_ < rtf_.size() && rtf_[pos_] == '-' && pos_ + 1 < rtf_.size() && std::isdigit(uint8_t(rtf_[pos_ + 1])))
                negative = true, ++pos_;
            while (pos_ < rtf_.size() && std::isdigit(uint8_t(rtf_[pos_]))) {
                if (param < 100000000) param = param * 10 + (rtf_[pos_] - '0');
                hasParam = true;
                ++pos_;
            }
            if (pos_ < rtf_.size() && rtf_[pos_] == ' ') ++pos_;
            Word(name, hasParam, int(negative ? -param : param));
            return;
        }
        ++pos_;
        switch (c) {
        case '*': starred_ = true; return;
        case '\'': {
            int hi = pos_ < rtf_.size() ? HexValue(rtf_[pos_]) : -1;
            int lo = pos_ + 1 < rtf_.size() ? HexValue(rtf_[pos_ + 1]) : -1;
            if (hi < 0 || lo < 0) return;
            pos_ += 2;
            Byte(uint8_t(hi * 16 + lo));
            return;
        }
        case '\\':
        case '{':
        case '}': Byte(uint8_t(c)); return;
        case '~': Symbol(0x00A0); return;
        case '_': Symbol(0x2011); return;
        case '\r':
        case '\n': Symbol(u'\r'), Symbol(u'\n'); return;
        default: return;  // \- (optional hyphen), \| and others show nothing
        }
    }

    static int HexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    void Word(std::string_view name, bool hasParam, int param) {
        bool first = groupStart_, starred = starred_;
        groupStart_ = starred_ = false;
        if (ucSkip_ > 0) {
            --ucSkip_;
            return;
        }
        if (mode_ == Mode::Html) {
            if (name == "htmltag") {
                if (!St().skip) St().htmlTag = true, St().htmlrtf = false;
                return;
            }
            if (name == "mhtmltag") {  // a copy of the next tag with rewritten links
                St().skip = true;
                return;
            }
            if (name == "htmlrtf") {
                St().htmlrtf = !hasParam || param != 0;
                return;
            }
        }
        if (first && kSkippedDestinations.count(name)) {
            St().skip = true;
            St().fontTable = name == "fonttbl";
            return;
        }
        if (first && starred) {  // an optional destination this reader does not know
            St().skip = true;
            return;
        }
        if (St().fontTable) {
            FontTableWord(name, param);
            return;
        }
        if (name == "ansicpg" && param > 0) ansiCodePage_ = uint32_t(param);
        else if (name == "deff") defaultFont_ = param;
        else if (name == "f") St().font = param;
        else if (name == "uc") St().uc = std::clamp(param, 0, 8);
        else if (name == "u") {
            Symbol(char16_t(param < 0 ? param + 65536 : param));
            ucSkip_ = St().uc;
        } else if (kLineBreaks.count(name)) {
            Symbol(u'\r');
            Symbol(u'\n');
        } else if (auto it = kSymbols.find(name); it != kSymbols.end()) {
            Symbol(it->second);
        }
    }

    void FontTableWord(std::string_view name, int param) {
        if (name == "f") definedFont_ = param;
        else if (name == "fcharset") {
            if (uint32_t cp = CharsetCodePage(param)) {
                fontCodePages_[definedFont_] = cp;
                fontCodePageKnown_ = false;
            }
        } else if (name == "cpg" && param > 0) {
            fontCodePages_[definedFont_] = uint32_t(param);
            fontCodePageKnown_ = false;
        }
    }

    static bool IsText(char c) { return c != '{' && c != '}' && c != '\\' && c != '\r' && c != '\n'; }

    // A run of plain text from `from`: the same state holds for all of it, so it is taken whole.
    void TextRun(size_t from) {
        while (pos_ < rtf_.size() && IsText(rtf_[pos_])) ++pos_;
        groupStart_ = starred_ = false;
        const size_t skipped = std::min<size_t>(size_t(ucSkip_), pos_ - from);
        ucSkip_ -= int(skipped);
        from += skipped;
        Text(std::string_view(rtf_).substr(from, pos_ - from));
    }

    void Byte(uint8_t b) {
        groupStart_ = starred_ = false;
        if (ucSkip_ > 0) {
            --ucSkip_;
            return;
        }
        const char c = char(b);
        Text(std::string_view(&c, 1));
    }

    // Visible bytes of text join the pending run of their code page.
    void Text(std::string_view bytes) {
        if (bytes.empty() || !Visible()) return;
        uint32_t cp = CurrentCodePage();
        if (cp != pendingCodePage_) Flush();
        pendingCodePage_ = cp;
        pending_.append(bytes);
    }

    void Symbol(char16_t c) {
        if (!Visible()) return;
        Flush();
        out_.push_back(c);
    }

    // Bytes are decoded in runs so that multi-byte characters split over escapes stay whole.
    void Flush() {
        if (pending_.empty()) return;
        bool ascii = true;
        for (char c : pending_) ascii = ascii && uint8_t(c) < 0x80;
        if (ascii && !IsStateful(pendingCodePage_)) out_.append(pending_.begin(), pending_.end());
        else out_ += DecodeCodePage(pending_, pendingCodePage_);
        pending_.clear();
    }

    const std::string& rtf_;
    Mode mode_;
    size_t pos_ = 0;
    std::vector<State> stack_;
    bool groupStart_ = false;
    bool starred_ = false;
    int ucSkip_ = 0;
    uint32_t ansiCodePage_ = 1252;
    int defaultFont_ = 0;
    int definedFont_ = 0;
    std::map<int, uint32_t> fontCodePages_;
    bool fontCodePageKnown_ = false;  // lastFontCodePage_ holds the entry of lastFont_ (0: none)
    int lastFont_ = 0;
    uint32_t lastFontCodePage_ = 0;
    std::string pending_;
    uint32_t pendingCodePage_ = 1252;
    std::u16string out_;
};

// Whether the header, before the first group, holds control word `word` (\fromhtml1, ...).
bool HeaderHas(const std::string& rtf, std::string_view word) {
    size_t end = rtf.find('{', 1);
    std::string_view header(rtf.data(), end == std::string::npos ? rtf.size() : end);
    for (size_t at = header.find(word); at != std::string_view::npos; at = header.find(word, at + 1)) {
        size_t after = at + word.size();
        if (after >= header.size() || !std::isalpha(uint8_t(header[after]))) return true;
    }
    return false;
}
}  // namespace

RtfOrigin RtfOriginOf(const std::string& rtf) {
    if (HeaderHas(rtf, "\\fromhtml")) return RtfOrigin::Html;
    if (HeaderHas(rtf, "\\fromtext")) return RtfOrigin::Text;
    return RtfOrigin::Rtf;
}

std::optional<std::u16string> HtmlFromRtf(const std::string& rtf) {
    if (RtfOriginOf(rtf) != RtfOrigin::Html) return std::nullopt;
    return RtfInterpreter(rtf, RtfInterpreter::Mode::Html).Run();
}

std::u16string TextFromRtf(const std::string& rtf) { return RtfInterpreter(rtf, RtfInterpreter::Mode::Text).Run(); }

}  // namespace mapi
