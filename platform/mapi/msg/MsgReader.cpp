#include "MsgReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "CompoundFile.h"
#include "MsgErrors.h"
#include "NamedPropsStream.h"
#include "OleStorage.h"

namespace mapi {

namespace {
using cfb::EntryId;

constexpr size_t kTopHeader = 32;
constexpr size_t kEmbeddedHeader = 24;
constexpr size_t kChildHeader = 8;  // recipients and attachments
constexpr size_t kEntrySize = 16;
constexpr int kMaxNesting = 64;
constexpr std::string_view kPropertiesStream = "__properties_version1.0";
constexpr std::string_view kSubstgPrefix = "__substg1.0_";
constexpr std::string_view kRecipientPrefix = "__recip_version1.0_#";
constexpr std::string_view kAttachmentPrefix = "__attach_version1.0_#";
constexpr std::string_view kNameIdStorage = "__nameid_version1.0";
constexpr std::string_view kEmbeddedStorage = "__substg1.0_3701000d";

std::optional<uint32_t> ParseHex8(std::string_view s) {
    if (s.size() != 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return std::nullopt;
        v = (v << 4) | uint32_t(d);
    }
    return v;
}

// "__substg1.0_TTTTTTTT" or, for one element of a multi-valued property, "...-NNNNNNNN".
struct StreamName {
    PropTag tag = 0;
    std::optional<uint32_t> index;
};

std::optional<StreamName> ParseSubstg(std::string_view key) {
    if (key.substr(0, kSubstgPrefix.size()) != kSubstgPrefix) return std::nullopt;
    key.remove_prefix(kSubstgPrefix.size());
    auto tag = ParseHex8(key.substr(0, 8));
    if (!tag) return std::nullopt;
    if (key.size() == 8) return StreamName{*tag, std::nullopt};
    auto index = key.size() == 17 && key[8] == '-' ? ParseHex8(key.substr(9)) : std::nullopt;
    if (!index) return std::nullopt;
    return StreamName{*tag, index};
}

std::optional<uint32_t> ParseNumbered(std::string_view key, std::string_view prefix) {
    if (key.substr(0, prefix.size()) != prefix) return std::nullopt;
    return ParseHex8(key.substr(prefix.size()));
}

// Strings in .msg streams may carry their terminator; the model keeps them without it.
void StripTerminator(Bytes& value, PropType base) {
    if (base == PT_UNICODE) {
        if (value.size() % 2) value.pop_back();
        while (value.size() >= 2 && value[value.size() - 1] == 0 && value[value.size() - 2] == 0) value.resize(value.size() - 2);
    } else if (base == PT_STRING8) {
        while (!value.empty() && value.back() == 0) value.pop_back();
    }
}

// Type and recorded size of the variable-size properties listed in a property stream.
using Declared = std::map<PropId, std::pair<PropType, uint32_t>>;

bool IsVariableSize(PropType type) { return IsMultiValued(type) || FixedSize(type) == 0 || type == PT_CLSID; }

class MsgParser {
public:
    explicit MsgParser(cfb::CompoundFile& file) : file_(file) {}

    Message ReadRoot() {
        if (auto nameId = file_.Child(file_.Root(), kNameIdStorage)) names_ = ReadNamedProps(file_, *nameId);
        Message m = ReadMessage(file_.Root(), kTopHeader, 0);
        m.names = names_;
        return m;
    }

private:
    Message ReadMessage(EntryId storage, size_t headerSize, int depth) {
        if (depth > kMaxNesting) ThrowCorrupt("embedded messages are nested too deeply");
        Message m;
        ReadProperties(storage, headerSize, m.props);
        std::map<uint32_t, EntryId> recipients, attachments;
        for (EntryId id : file_.At(storage).children) {
            const cfb::Entry& e = file_.At(id);
            if (!e.isStorage) continue;
            if (auto n = ParseNumbered(e.key, kRecipientPrefix)) recipients.emplace(*n, id);
            else if (auto n = ParseNumbered(e.key, kAttachmentPrefix)) attachments.emplace(*n, id);
        }
        for (auto& [number, id] : recipients) {
            Recipient r;
            ReadProperties(id, kChildHeader, r.props);
            m.recipients.push_back(std::move(r));
        }
        for (auto& [number, id] : attachments) m.attachments.push_back(ReadAttachment(id, depth));
        return m;
    }

    Attachment ReadAttachment(EntryId storage, int depth) {
        Attachment a;
        Declared declared = ReadPropertyStream(storage, kChildHeader, a.props);
        // The object storage holds a message when the method says so or, without a method,
        // when it has a property stream of its own.
        auto object = file_.Child(storage, kEmbeddedStorage);
        bool embedded = object && file_.At(*object).isStorage &&
                        (a.props.Has(PID_ATTACH_METHOD) ? a.props.GetInt(PID_ATTACH_METHOD) == ATTACH_EMBEDDED_MSG
                                                        : file_.Child(*object, kPropertiesStream).has_value());
        ReadVariable(storage, a.props, declared, embedded);
        if (embedded) {
            a.embedded = std::make_unique<Message>(ReadMessage(*object, kEmbeddedHeader, depth + 1));
            // Each embedded message gets its own copy of the name list while copies stay cheap; a
            // file with thousands of embedded messages and a huge list would otherwise multiply
            // memory. Past that, the list stays empty, which the model reads as the parent's.
            if (names_.size() <= nameCopyBudget_) {
                a.embedded->names = names_;
                nameCopyBudget_ -= names_.size();
            }
        }
        return a;
    }

    void ReadProperties(EntryId storage, size_t headerSize, PropertyBag& bag) {
        Declared declared = ReadPropertyStream(storage, headerSize, bag);
        ReadVariable(storage, bag, declared, false);
    }

    Declared ReadPropertyStream(EntryId storage, size_t headerSize, PropertyBag& bag) {
        auto props = file_.Child(storage, kPropertiesStream);
        if (!props || file_.At(*props).isStorage)
            ThrowMissing("missing property stream (" + std::string(kPropertiesStream) + " in '" + file_.At(storage).key + "')");
        Declared declared;
        ReadFixed(file_.ReadStream(*props), headerSize, bag, declared);
        return declared;
    }

    // Fixed-size values sit in the property stream itself; variable ones only record their size.
    static void ReadFixed(const Bytes& stream, size_t headerSize, PropertyBag& bag, Declared& declared) {
        if (stream.size() < headerSize) ThrowCorrupt("truncated (the property stream is shorter than its header)");
        for (size_t off = headerSize; off + kEntrySize <= stream.size(); off += kEntrySize) {
            const uint8_t* p = stream.data() + off;
            PropTag tag = ReadLE32(p);
            PropType type = PROP_TYPE(tag);
            if (type == PT_UNSPECIFIED || type == PT_NULL) continue;  // padding, or no value
            if (IsVariableSize(type)) {
                declared[PROP_ID(tag)] = {type, ReadLE32(p + 8)};
                continue;
            }
            if (type == PT_BOOLEAN) {
                bag.Set(PROP_ID(tag), PropValue::Bool(ReadLE16(p + 8) != 0));
                continue;
            }
            bag.Set(PROP_ID(tag), PropValue::OfType(type, Bytes(p + 8, p + 8 + FixedSize(type))));
        }
    }

    void ReadVariable(EntryId storage, PropertyBag& bag, const Declared& declared, bool skipEmbedded) {
        std::map<PropTag, EntryId> streams;
        std::map<PropTag, std::map<uint32_t, EntryId>> elements;
        for (EntryId id : file_.At(storage).children) {
            const cfb::Entry& e = file_.At(id);
            auto name = ParseSubstg(e.key);
            if (!name) continue;
            if (e.isStorage) {
                if (PROP_TYPE(name->tag) != PT_OBJECT || name->index) continue;
                if (skipEmbedded && name->tag == PROP_TAG(PT_OBJECT, PID_ATTACH_DATA_BIN)) continue;
                Set(bag, declared, PROP_ID(name->tag), PropValue::OfType(PT_OBJECT, StorageAsCompoundFile(file_, id)));
            } else if (name->index) {
                elements[name->tag].emplace(*name->index, id);
            } else {
                streams.emplace(name->tag, id);
            }
        }
        for (auto& [tag, id] : streams) {
            PropType type = PROP_TYPE(tag);
            if (!IsVariableSize(type)) continue;  // fixed values live in the property stream
            PropValue value;
            value.type = type;
            if (!IsMultiValued(type)) {
                value.bytes = file_.ReadStream(id);
                StripTerminator(value.bytes, type);
                if (type == PT_CLSID && value.bytes.size() != 16) continue;
            } else if (uint32_t size = FixedSize(BaseType(type))) {
                Bytes all = file_.ReadStream(id);
                for (size_t off = 0; off + size <= all.size(); off += size)
                    value.values.emplace_back(all.begin() + off, all.begin() + off + size);
            } else {
                // The base stream holds the lengths; each value has a stream of its own.
                for (auto& [index, element] : elements[tag]) {
                    value.values.push_back(file_.ReadStream(element));
                    StripTerminator(value.values.back(), BaseType(type));
                }
            }
            Set(bag, declared, PROP_ID(tag), std::move(value));
        }
        // Variable properties recorded as empty may have no stream at all.
        for (auto& [id, typeAndSize] : declared) {
            auto [type, size] = typeAndSize;
            bool empty = size == 0 || (type == PT_UNICODE && size <= 2) || (type == PT_STRING8 && size <= 1);
            bool text = type == PT_UNICODE || type == PT_STRING8 || type == PT_BINARY;
            if (empty && text && !bag.Has(id))
                bag.Set(id, PropValue::OfType(type, {}));
        }
    }

    // When one id comes in two types (an 8-bit and a Unicode copy), the declared type wins.
    static void Set(PropertyBag& bag, const Declared& declared, PropId id, PropValue value) {
        const PropValue* existing = bag.Find(id);
        if (existing) {
            auto it = declared.find(id);
            bool newDeclared = it != declared.end() && it->second.first == value.type;
            if (!newDeclared) return;
        }
        bag.Set(id, std::move(value));
    }

    cfb::CompoundFile& file_;
    std::vector<NamedProp> names_;
    size_t nameCopyBudget_ = size_t(1) << 19;  // names copied into embedded messages, in all
};

[[noreturn]] void ThrowOpenError(const std::string& path, int error) {
    std::string reason = std::strerror(error);
    if (error == ENOENT || error == ENOTDIR)
        throw MapiError(MAPI_E_NOT_FOUND, "Cannot open \"" + path + "\": " + reason + ". MAPI_E_NOT_FOUND (0x8004010F)");
    throw MapiError(MAPI_E_NO_ACCESS, "Cannot read \"" + path + "\": " + reason + ". MAPI_E_NO_ACCESS (0x80070005)");
}
}  // namespace

Message ReadMsgBytes(const Bytes& data) {
    cfb::CompoundFile file(data.data(), data.size());
    return MsgParser(file).ReadRoot();
}

Message ReadMsgFile(const std::string& utf8Path) {
    int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowOpenError(utf8Path, errno);
    Bytes data;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    int error = ok ? 0 : errno;
    if (ok && S_ISDIR(st.st_mode)) ok = false, error = EISDIR;
    if (ok) {
        data.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) ok = false, error = errno;
                break;
            }
            done += size_t(n);
        }
        data.resize(done);  // a file that shrank while being read is judged by what was read
    }
    ::close(fd);
    if (!ok) ThrowOpenError(utf8Path, error);
    return ReadMsgBytes(data);
}

}  // namespace mapi
