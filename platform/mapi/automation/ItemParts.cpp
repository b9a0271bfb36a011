#include "ItemParts.h"

#include "ItemFields.h"

namespace mapi {

namespace {
[[noreturn]] void NoSuchPart(const char* what, size_t index, size_t count) {
    throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): there is no " + std::string(what) + " " +
                                          std::to_string(index) + "; the item has " + std::to_string(count));
}
}  // namespace

VARIANT PartsObject::Call(DISPID dispid, WORD flags, const DispatchArgs& args) {
    static const Member<PartsObject> members[] = {
        {80, Kind::Get, 0, 0, &PartsObject::Count},
        {0, Kind::Get, 1, 1, &PartsObject::Item},
    };
    return CallMember(*this, members, dispid, flags, args);
}

size_t PartsObject::Size() {
    const Message& m = item_->Live();
    return kind_ == PartKind::Recipient ? m.recipients.size() : m.attachments.size();
}

VARIANT PartsObject::Count(const DispatchArgs&) { return IntResult(int32_t(Size())); }

VARIANT PartsObject::Item(const DispatchArgs& args) {
    int32_t index = args.Int(0);
    size_t count = Size();
    if (index < 1 || size_t(index) > count)
        NoSuchPart(kind_ == PartKind::Recipient ? "recipient" : "attachment", size_t(index < 0 ? 0 : index), count);
    if (kind_ == PartKind::Recipient) return ObjectResult(new RecipientObject(SharedSession(), item_, size_t(index) - 1));
    return ObjectResult(new AttachmentObject(SharedSession(), item_, size_t(index) - 1));
}

VARIANT RecipientObject::Call(DISPID dispid, WORD flags, const DispatchArgs& args) {
    static const Member<RecipientObject> members[] = {
        {7, Kind::Get, 0, 0, &RecipientObject::Address},
        {0x6002001B, Kind::Get, 0, 0, &RecipientObject::SmtpAddress},
        {3093, Kind::Get, 0, 0, &RecipientObject::Type},
    };
    return CallMember(*this, members, dispid, flags, args);
}

const Recipient& RecipientObject::Part(uint32_t& codepage) {
    const Message& m = item_->Live();
    if (index_ >= m.recipients.size()) NoSuchPart("recipient", index_ + 1, m.recipients.size());
    codepage = m.CodePage();
    return m.recipients[index_];
}

VARIANT RecipientObject::Address(const DispatchArgs&) {
    uint32_t codepage = 0;
    const Recipient& r = Part(codepage);
    return TextResult(RecipientAddress(r, codepage));
}

VARIANT RecipientObject::SmtpAddress(const DispatchArgs&) {
    uint32_t codepage = 0;
    const Recipient& r = Part(codepage);
    return TextResult(RecipientSmtpAddress(r, codepage));
}

VARIANT RecipientObject::Type(const DispatchArgs&) {
    uint32_t codepage = 0;
    return IntResult(RecipientTypeOf(Part(codepage)));
}

VARIANT AttachmentObject::Call(DISPID dispid, WORD flags, const DispatchArgs& args) {
    static const Member<AttachmentObject> members[] = {
        {104, Kind::Get, 0, 0, &AttachmentObject::FileName},
    };
    return CallMember(*this, members, dispid, flags, args);
}

VARIANT AttachmentObject::FileName(const DispatchArgs&) {
    const Message& m = item_->Live();
    if (index_ >= m.attachments.size()) NoSuchPart("attachment", index_ + 1, m.attachments.size());
    return TextResult(AttachmentFileName(m.attachments[index_], m.CodePage()));
}

}  // namespace mapi
