#include "SecureBody.h"

#include <memory>

#include "AttachmentNaming.h"
#include "HeaderBlock.h"
#include "MimeHeaders.h"
#include "MimeParts.h"
#include "TextUtf8.h"

namespace mapi::eml {

namespace {
std::string WithCrlf(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n' && (c == text || c[-1] != '\r')) out += '\r';
        out += *c;
    }
    return out;
}

// GMime writes the prologue and epilogue of a multipart as they are, without the newline
// conversion its other output gets, so they take CRLF line ends here.
void CrlfPrologues(GMimeObject* object) {
    if (!GMIME_IS_MULTIPART(object)) return;
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    if (const char* prologue = g_mime_multipart_get_prologue(multipart))
        g_mime_multipart_set_prologue(multipart, WithCrlf(prologue).c_str());
    if (const char* epilogue = g_mime_multipart_get_epilogue(multipart))
        g_mime_multipart_set_epilogue(multipart, WithCrlf(epilogue).c_str());
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) CrlfPrologues(g_mime_multipart_get_part(multipart, i));
}

// The entity is parsed with bare line feeds: the writer puts CRLF back on output, and GMime
// would otherwise keep a CR of the last line before a boundary and write it doubled.
GObjectPtr<GMimeObject> ParseEntity(const Bytes& data) {
    std::string text;
    text.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i)
        if (!(data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')) text += char(data[i]);
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GObjectPtr<GMimeObject> entity(g_mime_parser_construct_part(parser.get(), nullptr));
    if (!entity) return entity;
    g_mime_object_remove_header(entity.get(), "MIME-Version");  // the message has its own
    CrlfPrologues(entity.get());
    return entity;
}

// The parameters of a Content-Type value other than the name (such as smime-type=enveloped-data),
// when its type is `type`.
std::vector<MimeParameter> TypeParameters(const std::string& value, const std::string& type) {
    std::vector<MimeParameter> parameters;
    GObjectPtr<GMimeContentType> parsed(g_mime_content_type_parse(nullptr, value.c_str()));
    if (!parsed) return parameters;
    std::unique_ptr<char, decltype(&g_free)> mimeType(g_mime_content_type_get_mime_type(parsed.get()), &g_free);
    if (!mimeType || ToLowerAscii(mimeType.get()) != type) return parameters;
    GMimeParamList* list = g_mime_content_type_get_parameters(parsed.get());
    for (int i = 0; list && i < g_mime_param_list_length(list); ++i) {
        GMimeParam* parameter = g_mime_param_list_get_parameter_at(list, i);
        std::string name = ToLowerAscii(g_mime_param_get_name(parameter));
        if (name != "name") parameters.push_back({name, g_mime_param_get_value(parameter)});
    }
    return parameters;
}

// The original parameters of the encrypted body's type: those the attachment's stored type keeps,
// else those of the Content-Type in the message's transport headers.
std::vector<MimeParameter> OriginalTypeParameters(const Message& message, const Attachment& attachment,
                                                  const std::string& type) {
    std::vector<MimeParameter> parameters =
        TypeParameters(HeaderText(attachment.props.GetText(PID_ATTACH_MIME_TAG, message.CodePage())), type);
    if (!parameters.empty()) return parameters;
    for (const HeaderField& field : ParseHeaderBlock(TransportHeaderText(message)))
        if (EqualsIgnoreCase(field.name, "Content-Type")) return TypeParameters(field.value, type);
    return parameters;
}

}  // namespace

GObjectPtr<GMimeObject> SecureBody(const Message& message) {
    std::string messageClass = ToLowerAscii(HeaderText(message.Text(PID_MESSAGE_CLASS)));
    if (messageClass.rfind("ipm.note.smime", 0) != 0 || message.attachments.size() != 1) return nullptr;
    const Attachment& attachment = message.attachments.front();
    const PropValue* data = attachment.props.Find(PID_ATTACH_DATA_BIN);
    if (attachment.embedded || !data || data->type != PT_BINARY) return nullptr;
    std::string type = AttachmentMimeTag(attachment, message.CodePage());
    if (type == "multipart/signed") {
        GObjectPtr<GMimeObject> entity = ParseEntity(data->bytes);
        if (entity && GMIME_IS_MULTIPART_SIGNED(entity.get())) return entity;
        return nullptr;
    }
    if (type == "application/pkcs7-mime" || type == "application/x-pkcs7-mime")
        return FilePart({type, "smime.p7m", "attachment", "", OriginalTypeParameters(message, attachment, type)},
                        data->bytes);
    return nullptr;
}

}  // namespace mapi::eml
