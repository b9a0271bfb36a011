#include "MimeParts.h"

#include <algorithm>


namespace mapi::eml {

namespace {
// Line breaks as text parts carry them in canonical form: CRLF, whatever the source used.
std::string WithCrlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size();) {
        size_t end = i;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        out.append(text, i, end - i);
        if (end == text.size()) break;
        out += "\r\n";
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return out;
}

void SetContent(GMimePart* part, const void* data, size_t size) {
    // An empty content has no buffer, which GMime refuses: an empty stream of its own then.
    GObjectPtr<GMimeStream> stream(size == 0 ? g_mime_stream_mem_new()
                                             : g_mime_stream_mem_new_with_buffer(static_cast<const char*>(data), size));
    GObjectPtr<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
}

struct TextShape {
    size_t eightBit = 0;
    size_t longestLine = 0;
    bool nul = false;
    bool LineSafe() const { return !nul && longestLine <= 998; }
};

template <class Chars>
TextShape ShapeOf(const Chars& text) {
    TextShape shape;
    size_t line = 0;
    for (auto c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        shape.eightBit += u >= 0x80;
        shape.nul = shape.nul || u == 0;
        line = (u == '\n' || u == '\r') ? 0 : line + 1;
        shape.longestLine = std::max(shape.longestLine, line);
    }
    return shape;
}

// 7bit when the text is short-lined ASCII; else quoted-printable, or base64 when most of the
// text would need escapes (scripts other than Latin).
GMimeContentEncoding TextEncoding(const std::string& text) {
    const TextShape shape = ShapeOf(text);
    if (shape.eightBit == 0 && shape.LineSafe()) return GMIME_CONTENT_ENCODING_7BIT;
    return shape.eightBit * 3 > text.size() ? GMIME_CONTENT_ENCODING_BASE64 : GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
}

// Writes a parameter header in our own form (see MimeParameters.h) over the one GMime made.
void SetParameterHeader(GMimeObject* object, const char* name, const std::string& token,
                        const std::vector<MimeParameter>& parameters) {
    GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(object), name);
    if (header) g_mime_header_set_raw_value(header, HeaderWithParameters(name, token, parameters).c_str());
}

std::pair<std::string, std::string> SplitType(const std::string& contentType) {
    size_t slash = contentType.find('/');
    return {contentType.substr(0, slash), contentType.substr(slash + 1)};
}
}  // namespace

GObjectPtr<GMimeObject> TextPart(const char* subtype, const std::string& utf8) {
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
    GObjectPtr<GMimeObject> object(GMIME_OBJECT(part));
    g_mime_text_part_set_charset(part, "utf-8");
    std::string text = WithCrlf(utf8);
    SetContent(GMIME_PART(part), text.data(), text.size());
    g_mime_part_set_content_encoding(GMIME_PART(part), TextEncoding(text));
    return object;
}

GObjectPtr<GMimeObject> Multipart(const char* subtype, const std::vector<GObjectPtr<GMimeObject>>& parts) {
    GMimeMultipart* multipart = g_mime_multipart_new_with_subtype(subtype);
    for (const auto& part : parts) g_mime_multipart_add(multipart, part.get());
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(multipart));
}

GObjectPtr<GMimeObject> FilePart(const FilePartSpec& spec, const Bytes& data) {
    std::string contentType = spec.contentType;
    GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_BASE64;
    std::string text;
    if (SplitType(contentType).first == "message") {
        const TextShape shape = ShapeOf(data);
        if (shape.LineSafe()) {
            text = WithCrlf(std::string(data.begin(), data.end()));
            encoding = shape.eightBit ? GMIME_CONTENT_ENCODING_8BIT : GMIME_CONTENT_ENCODING_7BIT;
        } else {
            contentType = "application/octet-stream";
        }
    }
    auto [type, subtype] = SplitType(contentType);
    GMimePart* part = g_mime_part_new_with_type(type.c_str(), subtype.c_str());
    GObjectPtr<GMimeObject> object(GMIME_OBJECT(part));
    g_mime_object_set_disposition(object.get(), spec.disposition);
    g_mime_part_set_filename(part, spec.fileName.c_str());
    if (!spec.contentId.empty()) g_mime_object_set_content_id(object.get(), spec.contentId.c_str());
    if (encoding == GMIME_CONTENT_ENCODING_BASE64) SetContent(part, data.data(), data.size());
    else SetContent(part, text.data(), text.size());
    g_mime_part_set_content_encoding(part, encoding);
    std::vector<MimeParameter> typeParameters = contentType == spec.contentType ? spec.typeParameters
                                                                                : std::vector<MimeParameter>();
    typeParameters.push_back({"name", spec.fileName});
    SetParameterHeader(object.get(), "Content-Type", contentType, typeParameters);
    SetParameterHeader(object.get(), "Content-Disposition", spec.disposition, {{"filename", spec.fileName}});
    return object;
}

GObjectPtr<GMimeObject> MessagePart(GMimeMessage* message, const std::string& fileName) {
    GMimeMessagePart* part = g_mime_message_part_new_with_message("rfc822", message);
    GObjectPtr<GMimeObject> object(GMIME_OBJECT(part));
    g_mime_object_set_disposition(object.get(), "attachment");
    g_mime_object_set_content_disposition_parameter(object.get(), "filename", fileName.c_str());
    SetParameterHeader(object.get(), "Content-Disposition", "attachment", {{"filename", fileName}});
    return object;
}

}  // namespace mapi::eml
