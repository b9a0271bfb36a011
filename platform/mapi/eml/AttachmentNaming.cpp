#include "AttachmentNaming.h"

#include <algorithm>
#include <map>

#include "TextUtf8.h"

namespace mapi::eml {

namespace {
std::string WithoutFolder(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string FirstName(const PropertyBag& props, uint32_t codepage, std::initializer_list<PropId> ids) {
    for (PropId id : ids) {
        std::string name = WithoutFolder(HeaderText(props.GetText(id, codepage)));
        if (!name.empty()) return name;
    }
    return {};
}

bool EndsWithIgnoreCase(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && EqualsIgnoreCase(std::string_view(text).substr(text.size() - suffix.size()), suffix);
}

bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u > 32 && u < 127 && std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
    });
}

bool IsMimeType(const std::string& text) {
    size_t slash = text.find('/');
    return slash != std::string::npos && IsToken(std::string_view(text).substr(0, slash)) &&
           IsToken(std::string_view(text).substr(slash + 1));
}

std::string TypeFromExtension(const std::string& fileName) {
    static const std::map<std::string, std::string> kTypes = {
        {"7z", "application/x-7z-compressed"}, {"bmp", "image/bmp"}, {"csv", "text/csv"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"gif", "image/gif"}, {"gz", "application/gzip"}, {"htm", "text/html"}, {"html", "text/html"},
        {"ics", "text/calendar"}, {"ico", "image/x-icon"}, {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"},
        {"json", "application/json"}, {"mp3", "audio/mpeg"}, {"mp4", "video/mp4"},
        {"msg", "application/vnd.ms-outlook"}, {"odt", "application/vnd.oasis.opendocument.text"},
        {"pdf", "application/pdf"}, {"png", "image/png"}, {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"rar", "application/vnd.rar"}, {"rtf", "application/rtf"}, {"svg", "image/svg+xml"},
        {"tif", "image/tiff"}, {"tiff", "image/tiff"}, {"txt", "text/plain"}, {"vcf", "text/vcard"},
        {"wav", "audio/wav"}, {"webp", "image/webp"}, {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"xml", "application/xml"}, {"zip", "application/zip"},
    };
    size_t dot = fileName.rfind('.');
    if (dot != std::string::npos) {
        auto it = kTypes.find(ToLowerAscii(fileName.substr(dot + 1)));
        if (it != kTypes.end()) return it->second;
    }
    return "application/octet-stream";
}
}  // namespace

std::string AttachmentFileName(const Attachment& attachment, uint32_t codepage) {
    std::string name = FirstName(attachment.props, codepage,
                                 {PID_ATTACH_LONG_FILENAME, PID_ATTACH_FILENAME, PID_DISPLAY_NAME});
    return name.empty() ? "attachment" + HeaderText(attachment.props.GetText(PID_ATTACH_EXTENSION, codepage)) : name;
}

std::string EmbeddedMessageFileName(const Attachment& attachment, uint32_t codepage) {
    std::string name = FirstName(attachment.props, codepage,
                                 {PID_DISPLAY_NAME, PID_ATTACH_LONG_FILENAME, PID_ATTACH_FILENAME});
    if (name.empty() && attachment.embedded) name = WithoutFolder(HeaderText(attachment.embedded->Text(PID_SUBJECT)));
    if (name.empty()) name = "message";
    if (EndsWithIgnoreCase(name, ".msg")) name.resize(name.size() - 4);
    return EndsWithIgnoreCase(name, ".eml") ? name : name + ".eml";
}

std::string AttachmentMimeTag(const Attachment& attachment, uint32_t codepage) {
    std::string tag = ToLowerAscii(HeaderText(attachment.props.GetText(PID_ATTACH_MIME_TAG, codepage)));
    return tag.substr(0, tag.find_first_of("; "));  // parameters of the stored type are not carried
}

std::string AttachmentContentType(const Attachment& attachment, const std::string& fileName, uint32_t codepage) {
    if (attachment.props.GetInt(PID_ATTACH_METHOD) == ATTACH_OLE) return "application/octet-stream";
    std::string tag = AttachmentMimeTag(attachment, codepage);
    return IsMimeType(tag) ? tag : TypeFromExtension(fileName);
}

}  // namespace mapi::eml
