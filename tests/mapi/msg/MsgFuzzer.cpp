// libFuzzer entry: any bytes go through the .msg reader and the body logic, and straight through
// the RTF and HTML readers too. A MapiError is the expected outcome for damaged input; anything
// else (crash, leak, hang, sanitizer report) is a fault.
#include <cstddef>
#include <cstdint>

#include "CodePage.h"
#include "CompressedRtf.h"
#include "HtmlBody.h"
#include "MsgReader.h"
#include "RtfText.h"
#include "TextHtml.h"

namespace {
void Bodies(const mapi::Message& m) {
    mapi::HtmlBodyOf(m);
    mapi::PlainBodyOf(m);
    for (const auto& a : m.attachments)
        if (a.embedded) Bodies(*a.embedded);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mapi::Bytes bytes(data, data + size);
    try {
        Bodies(mapi::ReadMsgBytes(bytes));
    } catch (const mapi::MapiError&) {
    }
    try {
        mapi::HtmlFromRtf(mapi::DecompressRtf(bytes));
    } catch (const mapi::MapiError&) {
    }
    if (size > 65536) return 0;  // the text readers are linear; large inputs only slow the search
    std::string text(bytes.begin(), bytes.end());
    mapi::HtmlFromRtf(text);
    mapi::TextFromRtf(text);
    mapi::HtmlToPlainText(mapi::DecodeHtmlBytes(text, 932));
    mapi::DecodeCodePage(text, 50220);
    return 0;
}
