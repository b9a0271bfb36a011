#include "MessageNodes.h"

#include <algorithm>
#include <set>

#include "CodePage.h"
#include "Codec.h"
#include "PropertyContext.h"
#include "TableContext.h"
#include "Templates.h"

namespace mapi::pst {

namespace {
constexpr int kMaxEmbeddingDepth = 32;
constexpr uint32_t kFirstAttachmentIndex = 0x400;

// The columns of a table: every property the rows have, in the type the rows use, then the
// columns of the format's template that the rows lack.
std::vector<PropTag> TagsOf(const std::vector<PropTag>& base, const std::vector<const PropertyBag*>& bags) {
    std::vector<PropTag> tags;
    std::set<PropId> ids;
    for (const PropertyBag* bag : bags)
        for (auto& [id, v] : bag->All())
            if (v.type != PT_OBJECT && ids.insert(id).second) tags.push_back(PROP_TAG(v.type, id));
    for (PropTag t : base)
        if (ids.insert(PROP_ID(t)).second) tags.push_back(t);
    return tags;
}

NodeRoots WriteTable(NodeDb& db, const std::vector<PropTag>& columns, const std::vector<std::pair<uint32_t, const PropertyBag*>>& rows) {
    TableContext table = TableContext::Create(db, columns);
    for (auto& [id, bag] : rows) table.Append(id, *bag);
    auto [data, sub] = table.Save();
    return {data, sub};
}
}  // namespace

NodeRoots WriteMessageNode(NodeDb& db, const Message& message) {
    bool unicode = db.form().unicode;
    SubnodeMap subs;
    std::vector<const PropertyBag*> recipientBags;
    std::vector<std::pair<uint32_t, const PropertyBag*>> recipientRows;
    for (size_t i = 0; i < message.recipients.size(); ++i) {
        recipientBags.push_back(&message.recipients[i].props);
        recipientRows.push_back({uint32_t(i), &message.recipients[i].props});
    }
    NodeRoots recipients = WriteTable(db, TagsOf(RecipientColumns(unicode), recipientBags), recipientRows);
    subs[kNidRecipientTable] = {recipients.data, recipients.sub};

    std::vector<std::pair<uint32_t, const PropertyBag*>> attachmentRows;
    for (size_t i = 0; i < message.attachments.size(); ++i) {
        const Attachment& a = message.attachments[i];
        Nid nid = MakeNid(kNidTypeAttachment, uint32_t(kFirstAttachmentIndex + i));
        SubnodeMap attachmentSubs;
        std::map<PropId, PcObject> objects;
        PropertyBag props = a.props;
        const PropValue* data = props.Find(PID_ATTACH_DATA_BIN);
        if (a.embedded) {
            NodeRoots inner = WriteMessageNode(db, *a.embedded);
            Nid innerNid = MakeNid(kNidTypeNormalMessage, kFirstAttachmentIndex);
            attachmentSubs[innerNid] = {inner.data, inner.sub};
            objects[PID_ATTACH_DATA_BIN] = {innerNid, uint32_t(DataTree::Read(db, inner.data).TotalSize())};
            props.Erase(PID_ATTACH_DATA_BIN);
        } else if (data && data->type == PT_OBJECT) {
            Nid innerNid = MakeNid(kNidTypeLtp, kFirstAttachmentIndex);
            attachmentSubs[innerNid] = {db.WriteStream(data->bytes), 0};
            objects[PID_ATTACH_DATA_BIN] = {innerNid, uint32_t(data->bytes.size())};
            props.Erase(PID_ATTACH_DATA_BIN);
        }
        Bid pc = WritePropertyContext(db, props, attachmentSubs, objects);
        subs[nid] = {pc, db.WriteSubnodes(attachmentSubs)};
        attachmentRows.push_back({nid, &a.props});
    }
    if (!message.attachments.empty()) {
        NodeRoots table = WriteTable(db, AttachmentColumns(unicode), attachmentRows);
        subs[kNidAttachmentTable] = {table.data, table.sub};
    }
    Bid data = WritePropertyContext(db, message.props, subs);
    return {data, db.WriteSubnodes(subs)};
}

PropertyBag ReadMessageProperties(NodeDb& db, Bid data, Bid sub) {
    SubnodeMap subs = db.ReadSubnodes(sub);
    return ReadPropertyContext(db, data, subs);
}

Message ReadMessageNode(NodeDb& db, Bid data, Bid sub, int depth) {
    PST_REQUIRE(depth < kMaxEmbeddingDepth, "embedded messages are nested too deeply");
    SubnodeMap subs = db.ReadSubnodes(sub);
    Message m;
    m.props = ReadPropertyContext(db, data, subs);
    auto dropRowColumns = [](PropertyBag& bag) {
        bag.Erase(0x67F2);
        bag.Erase(0x67F3);
    };
    if (auto it = subs.find(kNidRecipientTable); it != subs.end()) {
        TableContext table = TableContext::Open(db, it->second.data, it->second.sub);
        auto rows = table.Rows();
        std::stable_sort(rows.begin(), rows.end(), [](const TableRow& a, const TableRow& b) { return a.id < b.id; });
        for (auto& row : rows) {
            dropRowColumns(row.cells);
            m.recipients.push_back({std::move(row.cells)});
        }
    }
    std::vector<Nid> attachments;
    if (auto it = subs.find(kNidAttachmentTable); it != subs.end()) {
        TableContext table = TableContext::Open(db, it->second.data, it->second.sub);
        for (auto& row : table.Rows()) attachments.push_back(row.id);
    }
    for (auto& [nid, ref] : subs)
        if (NidType(nid) == kNidTypeAttachment && std::find(attachments.begin(), attachments.end(), nid) == attachments.end())
            attachments.push_back(nid);
    std::sort(attachments.begin(), attachments.end());
    for (Nid nid : attachments) {
        auto it = subs.find(nid);
        if (it == subs.end()) continue;  // listed in the table without its object
        SubnodeMap attachmentSubs = db.ReadSubnodes(it->second.sub);
        std::map<PropId, PcObject> objects;
        Attachment a;
        a.props = ReadPropertyContext(db, it->second.data, attachmentSubs, &objects);
        if (auto obj = objects.find(PID_ATTACH_DATA_BIN); obj != objects.end()) {
            auto inner = attachmentSubs.find(obj->second.nid);
            PST_REQUIRE(inner != attachmentSubs.end(), "an attachment's object sub-node is missing");
            if (a.props.GetInt(PID_ATTACH_METHOD) == ATTACH_EMBEDDED_MSG) {
                a.embedded = std::make_unique<Message>(ReadMessageNode(db, inner->second.data, inner->second.sub, depth + 1));
            } else {
                a.props.Set(PID_ATTACH_DATA_BIN, PropValue::OfType(PT_OBJECT, db.ReadStream(inner->second.data)));
            }
        }
        m.attachments.push_back(std::move(a));
    }
    return m;
}

void AddRequiredProperties(Message& message) {
    for (auto& a : message.attachments) {
        if (!a.props.Has(PID_ATTACH_METHOD)) {
            const PropValue* data = a.props.Find(PID_ATTACH_DATA_BIN);
            int32_t method = a.embedded ? ATTACH_EMBEDDED_MSG : data && data->type == PT_OBJECT ? ATTACH_OLE : ATTACH_BY_VALUE;
            a.props.Set(PID_ATTACH_METHOD, PropValue::Int32(method));
        }
        if (a.embedded) AddRequiredProperties(*a.embedded);
    }
}

void ConvertToString8(PropertyBag& props, uint32_t codepage) {
    for (auto& [id, v] : props.All()) {
        if (BaseType(v.type) != PT_UNICODE) continue;
        auto convert = [&](const Bytes& b) {
            std::string s = EncodeCodePage(BytesLEToUtf16(b.data(), b.size()), codepage);
            return Bytes(s.begin(), s.end());
        };
        if (IsMultiValued(v.type)) {
            for (auto& e : v.values) e = convert(e);
            v.type = PT_STRING8 | MV_FLAG;
        } else {
            v.bytes = convert(v.bytes);
            v.type = PT_STRING8;
        }
    }
}

void ConvertMessageToString8(Message& message) {
    uint32_t cp = message.CodePage();
    ConvertToString8(message.props, cp);
    // Readers take the 8-bit texts' code page from the message: record the one they are in.
    message.props.Set(PID_MESSAGE_CODEPAGE, PropValue::Int32(int32_t(cp)));
    for (auto& r : message.recipients) ConvertToString8(r.props, cp);
    for (auto& a : message.attachments) {
        ConvertToString8(a.props, cp);
        if (a.embedded) ConvertMessageToString8(*a.embedded);
    }
}

}  // namespace mapi::pst
