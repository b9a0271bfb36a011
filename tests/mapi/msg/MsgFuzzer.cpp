// libFuzzer entry: any bytes go through the .msg reader and the body logic; a MapiError is the
// expected outcome for damaged input, anything else (crash, leak, hang, sanitizer report) a fault.
#include <cstddef>
#include <cstdint>

#include "HtmlBody.h"
#include "MsgReader.h"

namespace {
void Bodies(const mapi::Message& m) {
    mapi::HtmlBodyOf(m);
    mapi::PlainBodyOf(m);
    for (const auto& a : m.attachments)
        if (a.embedded) Bodies(*a.embedded);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        Bodies(mapi::ReadMsgBytes(mapi::Bytes(data, data + size)));
    } catch (const mapi::MapiError&) {
    }
    return 0;
}
