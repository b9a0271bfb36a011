#include "EmlWriter.h"

#include <gmime/gmime.h>

#include <memory>
#include <mutex>

#include "AtomicFile.h"
#include "MapiError.h"
#include "MimeMessageBuilder.h"

namespace mapi {

namespace {
void InitGMimeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

using FormatOptionsPtr = std::unique_ptr<GMimeFormatOptions, decltype(&g_mime_format_options_free)>;
}  // namespace

std::string MessageToMime(const Message& message) {
    InitGMimeOnce();
    eml::GObjectPtr<GMimeMessage> mime = eml::BuildMimeMessage(message, 0);
    FormatOptionsPtr options(g_mime_format_options_new(), g_mime_format_options_free);
    g_mime_format_options_set_newline_format(options.get(), GMIME_NEWLINE_FORMAT_DOS);
    GByteArray* bytes = g_byte_array_new();
    eml::GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(bytes));  // owns `bytes`
    if (g_mime_object_write_to_stream(GMIME_OBJECT(mime.get()), options.get(), stream.get()) < 0)
        throw MapiError(MAPI_E_CALL_FAILED, "The message could not be written as MIME");
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

void SaveMessageAsEml(const Message& message, const std::string& utf8Path) {
    eml::WriteFileAtomically(utf8Path, MessageToMime(message));
}

}  // namespace mapi
