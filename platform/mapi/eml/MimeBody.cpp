#include "MimeBody.h"

#include <set>
#include <string>
#include <vector>

#include "AttachmentNaming.h"
#include "CString.h"
#include "CidReferences.h"
#include "HtmlBody.h"
#include "HtmlCharset.h"
#include "MimeMessageBuilder.h"
#include "MimeParts.h"
#include "SecureBody.h"
#include "TextUtf8.h"

namespace mapi::eml {

namespace {
std::string ContentIdOf(const Attachment& attachment, uint32_t codepage) {
    return BareMsgId(HeaderText(attachment.props.GetText(PID_ATTACH_CONTENT_ID, codepage)));
}

bool IsInline(const Attachment& attachment, uint32_t codepage, const std::set<std::string>& referenced) {
    if (attachment.embedded) return false;
    std::string id = ContentIdOf(attachment, codepage);
    return !id.empty() && referenced.count(ToLowerAscii(id)) != 0;
}

const Bytes* DataOf(const Attachment& attachment) {
    const PropValue* data = attachment.props.Find(PID_ATTACH_DATA_BIN);
    return data && !IsMultiValued(data->type) ? &data->bytes : nullptr;
}

// The part for one attachment; null for one that carries nothing to send (a link to a file
// elsewhere, whose target is never read from here).
GObjectPtr<GMimeObject> AttachmentPart(const Attachment& attachment, uint32_t codepage, bool inlined, int depth) {
    if (attachment.embedded) {
        auto inner = BuildMimeMessage(*attachment.embedded, depth + 1);
        return MessagePart(inner.get(), EmbeddedMessageFileName(attachment, codepage));
    }
    const Bytes* data = DataOf(attachment);
    if (!data && attachment.props.GetInt(PID_ATTACH_METHOD, ATTACH_BY_VALUE) != ATTACH_BY_VALUE) return nullptr;
    FilePartSpec spec;
    spec.fileName = AttachmentFileName(attachment, codepage);
    spec.contentType = AttachmentContentType(attachment, spec.fileName, codepage);
    spec.disposition = inlined ? "inline" : "attachment";
    spec.contentId = ContentIdOf(attachment, codepage);
    return FilePart(spec, data ? *data : Bytes());
}

void AddAttachmentParts(std::vector<GObjectPtr<GMimeObject>>& parts, const std::vector<const Attachment*>& attachments,
                        uint32_t codepage, bool inlined, int depth) {
    for (const Attachment* attachment : attachments) {
        auto part = AttachmentPart(*attachment, codepage, inlined, depth);
        if (part) parts.push_back(std::move(part));
    }
}

GObjectPtr<GMimeObject> HtmlPart(const std::string& html, const std::vector<const Attachment*>& inlined,
                                 uint32_t codepage, int depth) {
    auto htmlText = TextPart("html", DeclareUtf8Charset(html));
    if (inlined.empty()) return htmlText;
    std::vector<GObjectPtr<GMimeObject>> parts;
    parts.push_back(std::move(htmlText));
    AddAttachmentParts(parts, inlined, codepage, true, depth);
    auto related = Multipart("related", parts);
    g_mime_object_set_content_type_parameter(related.get(), "type", "text/html");
    return related;
}
}  // namespace

GObjectPtr<GMimeObject> BuildMimeBody(const Message& message, int depth) {
    if (auto secure = SecureBody(message)) return secure;
    const uint32_t codepage = message.CodePage();
    // Plain-text and rich-text messages get a plain-text body only: an HTML part made from their
    // text would add nothing.
    MessageBodies bodies(message);
    std::string plain = Utf16ToUtf8(bodies.Plain());
    std::string html = bodies.WrittenInHtml() ? Utf16ToUtf8(bodies.Html()) : std::string();

    std::set<std::string> referenced = CidReferences(html);
    std::vector<const Attachment*> inlined, attached;
    for (const Attachment& attachment : message.attachments)
        (IsInline(attachment, codepage, referenced) ? inlined : attached).push_back(&attachment);

    std::vector<GObjectPtr<GMimeObject>> parts;
    if (html.empty() || !plain.empty()) parts.push_back(TextPart("plain", plain));
    if (!html.empty()) parts.push_back(HtmlPart(html, inlined, codepage, depth));
    GObjectPtr<GMimeObject> body = parts.size() == 1 ? std::move(parts.front()) : Multipart("alternative", parts);

    parts.clear();
    parts.push_back(std::move(body));
    AddAttachmentParts(parts, attached, codepage, false, depth);
    return parts.size() == 1 ? std::move(parts.front()) : Multipart("mixed", parts);
}

}  // namespace mapi::eml
