#include "ItemObject.h"

#include "CString.h"
#include "DaslName.h"
#include "HtmlBody.h"
#include "ItemFields.h"
#include "ItemParts.h"
#include "MsgReader.h"
#include "PropVariant.h"
#include "SessionState.h"
#ifdef DP_HAVE_MAPI_EML
#include "EmlWriter.h"
#endif

namespace mapi {

namespace {
const int32_t kImportMsgAnsi = 3;
const int32_t kImportMsgUnicode = 9;
const int32_t kSaveAsEml = 1024;

// Properties that name the object's place in the store it came from; the store sets its own.
const PropId kPlaceProperties[] = {PID_ENTRYID, PID_PARENT_ENTRYID, PID_STORE_RECORD_KEY, PID_INSTANCE_KEY};

std::string Utf8(const std::u16string& text) { return Utf16ToUtf8(text); }

[[noreturn]] void InvalidParameter(const std::string& what) {
    throw MapiError(MAPI_E_INVALID_PARAMETER, "MAPI_E_INVALID_PARAMETER (0x80070057): " + what);
}

[[noreturn]] void BeingSaved() {
    throw MapiError(MAPI_E_CALL_FAILED, "MAPI_E_CALL_FAILED (0x80004005): the item is being saved by another call");
}

void SaveEml(const Message& message, const std::string& path) {
#ifdef DP_HAVE_MAPI_EML
    SaveMessageAsEml(message, path);
#else
    (void)message;
    throw MapiError(MAPI_E_NO_SUPPORT, "MAPI_E_NO_SUPPORT (0x80040102): cannot write \"" + path +
                                           "\": this build of the MAPI library has no .eml writer");
#endif
}
}  // namespace

Message& ItemState::Live() {
    if (deleted) throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): the item has been deleted");
    return message;
}

ItemObject::ItemObject(std::shared_ptr<SessionState> session, FolderPlace folder, const std::u16string& messageClass)
    : AutomationObject(std::move(session)), state_(std::make_shared<ItemState>()) {
    state_->folder = std::move(folder);
    state_->message.props.Set(PID_MESSAGE_CLASS, PropValue::Unicode(messageClass));
    state_->message.props.Set(PID_MESSAGE_FLAGS, PropValue::Int32(MSGFLAG_UNSENT | MSGFLAG_READ));
}

VARIANT ItemObject::Call(DISPID dispid, WORD flags, const DispatchArgs& args) {
    static const Member<ItemObject> members[] = {
        {71, Kind::Method, 1, 2, &ItemObject::ImportFile},
        {72, Kind::Method, 1, 2, &ItemObject::SaveAs},
        {55, Kind::Method, 0, 1, &ItemObject::Delete},
        {56, Kind::Put, 1, 1, &ItemObject::SetSent},
        {56, Kind::Get, 0, 0, &ItemObject::Sent},
        {0, Kind::Get, 0, 0, &ItemObject::Subject},
        {26, Kind::Get, 0, 0, &ItemObject::HtmlBody},
        {30, Kind::Get, 0, 0, &ItemObject::MessageClass},
        {52, Kind::Get, 0, 0, &ItemObject::FromText},
        {50, Kind::Get, 0, 0, &ItemObject::FromAltText},
        {64, Kind::Get, 0, 0, &ItemObject::To},
        {27, Kind::Get, 0, 0, &ItemObject::Importance},
        {41, Kind::Get, 0, 0, &ItemObject::Date},
        {73, Kind::Get, 0, 0, &ItemObject::Attachments},
        {77, Kind::Get, 0, 0, &ItemObject::Recipients},
        {2, Kind::Method, 2, 2, &ItemObject::NamedPropTag},
        {3, Kind::Put, 2, 2, &ItemObject::SetField},
        {3, Kind::Get, 1, 1, &ItemObject::GetField},
        {6, Kind::Method, 0, 0, &ItemObject::Save},
    };
    return CallMember(*this, members, dispid, flags, args);
}

VARIANT ItemObject::ImportFile(const DispatchArgs& args) {
    std::u16string path = args.Text(0);
    int32_t format = args.IntOr(1, kImportMsgUnicode);
    state_->Live();
    if (format != kImportMsgUnicode && format != kImportMsgAnsi)
        throw MapiError(MAPI_E_NO_SUPPORT, "MAPI_E_NO_SUPPORT (0x80040102): import format " + std::to_string(format) +
                                               " is not supported; formats 9 and 3 read .msg files");
    Message imported;
    {
        SessionUnlocked unlocked(Session());
        imported = ReadMsgFile(Utf8(path));
    }
    for (PropId id : kPlaceProperties) imported.props.Erase(id);
    state_->Live() = std::move(imported);  // the item may have been deleted meanwhile
    return NoResult();
}

VARIANT ItemObject::SaveAs(const DispatchArgs& args) {
    std::u16string path = args.Text(0);
    int32_t format = args.IntOr(1, kSaveAsEml);
    const Message& message = state_->Live();
    if (format != kSaveAsEml)
        throw MapiError(MAPI_E_NO_SUPPORT, "MAPI_E_NO_SUPPORT (0x80040102): saving in format " + std::to_string(format) +
                                               " is not supported; format 1024 writes an .eml file");
    SaveEml(message, Utf8(path));
    return NoResult();
}

// Items are deleted for good, whatever the flags.
VARIANT ItemObject::Delete(const DispatchArgs& args) {
    args.AcceptNumber(0);
    state_->Live();
    if (state_->saving) BeingSaved();
    if (state_->saved) state_->folder.store->Backend().DeleteMessage(*state_->saved);
    state_->deleted = true;
    state_->saved.reset();
    state_->message = Message();
    return NoResult();
}

VARIANT ItemObject::SetSent(const DispatchArgs& args) {
    bool sent = args.Bool(0);
    PropertyBag& props = state_->Live().props;
    int32_t flags = int32_t(props.GetInt(PID_MESSAGE_FLAGS));
    flags = sent ? (flags & ~MSGFLAG_UNSENT) | MSGFLAG_READ : flags | MSGFLAG_UNSENT;
    props.Set(PID_MESSAGE_FLAGS, PropValue::Int32(flags));
    return NoResult();
}

VARIANT ItemObject::Sent(const DispatchArgs&) {
    return BoolResult((state_->Live().props.GetInt(PID_MESSAGE_FLAGS) & MSGFLAG_UNSENT) == 0);
}

VARIANT ItemObject::TextOf(PropId id) { return TextResult(state_->Live().Text(id)); }

VARIANT ItemObject::Subject(const DispatchArgs&) { return TextOf(PID_SUBJECT); }
VARIANT ItemObject::MessageClass(const DispatchArgs&) { return TextOf(PID_MESSAGE_CLASS); }
VARIANT ItemObject::To(const DispatchArgs&) { return TextOf(PID_DISPLAY_TO); }
VARIANT ItemObject::HtmlBody(const DispatchArgs&) { return TextResult(HtmlBodyOf(state_->Live())); }
VARIANT ItemObject::FromText(const DispatchArgs&) { return TextResult(SenderText(state_->Live())); }
VARIANT ItemObject::FromAltText(const DispatchArgs&) { return TextResult(SentRepresentingText(state_->Live())); }
VARIANT ItemObject::Importance(const DispatchArgs&) { return IntResult(ImportanceOf(state_->Live())); }
VARIANT ItemObject::Date(const DispatchArgs&) { return DateResult(ItemDate(state_->Live())); }

VARIANT ItemObject::Attachments(const DispatchArgs&) {
    state_->Live();
    return ObjectResult(new PartsObject(SharedSession(), state_, PartKind::Attachment));
}

VARIANT ItemObject::Recipients(const DispatchArgs&) {
    state_->Live();
    return ObjectResult(new PartsObject(SharedSession(), state_, PartKind::Recipient));
}

// The store-wide tag of a named property; its type is the string type of the library's version.
VARIANT ItemObject::NamedPropTag(const DispatchArgs& args) {
    std::u16string set = args.Text(0);
    NamedProp name;
    if (args.At(1).vt == VT_BSTR) {
        name.isString = true;
        name.name = args.Text(1);
    } else {
        name.lid = uint32_t(args.Int(1));
    }
    state_->Live();
    std::optional<Guid> guid = ParseGuid(set);
    if (!guid) InvalidParameter("\"" + Utf8(set) + "\" is not a property set GUID");
    name.guid = *guid;
    PropId id = !name.isString && name.guid == PS_MAPI && name.lid < 0x8000
                    ? PropId(name.lid)
                    : state_->folder.store->Backend().NamedPropId(name, true);
    if (id == 0)
        throw MapiError(MAPI_E_CALL_FAILED, "MAPI_E_CALL_FAILED (0x80004005): the store has no named property ids left");
    PropType type = Session().MajorVersion() >= 11 ? PT_UNICODE : PT_STRING8;
    return IntResult(int32_t(PROP_TAG(type, id)));
}

PropId ItemObject::LocalId(PropId id, bool create) {
    if (!IsNamedId(id)) return id;
    return state_->Live().NamedId(state_->folder.store->NameOf(id), create);
}

// An empty value removes the property.
VARIANT ItemObject::SetField(const DispatchArgs& args) {
    PropTag tag = PropTag(args.Int(0));
    const VARIANT& value = args.At(1);
    Message& message = state_->Live();
    if (PROP_ID(tag) == 0) InvalidParameter("0 is not a property tag");
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
        if (PropId id = LocalId(PROP_ID(tag), false)) message.props.Erase(id);
        return NoResult();
    }
    std::optional<PropValue> converted = VariantToProp(value, PROP_TYPE(tag), message.CodePage());
    if (!converted) args.Mismatch(1);
    message.props.Set(LocalId(PROP_ID(tag), true), std::move(*converted));
    return NoResult();
}

PropTag ItemObject::FieldTag(const DispatchArgs& args) {
    if (args.At(0).vt != VT_BSTR) {
        PropTag tag = PropTag(args.Int(0));
        return PROP_TAG(PROP_TYPE(tag), LocalId(PROP_ID(tag), false));
    }
    std::u16string text = args.Text(0);
    std::optional<DaslName> dasl = ParseDaslName(text);
    if (!dasl) InvalidParameter("\"" + Utf8(text) + "\" is not a property name");
    if (!dasl->named) return PROP_TAG(PROP_TYPE(dasl->tag), LocalId(PROP_ID(dasl->tag), false));
    const NamedProp& name = *dasl->named;
    PropId id = !name.isString && name.guid == PS_MAPI && name.lid < 0x8000 ? PropId(name.lid)
                                                                              : state_->Live().NamedId(name, false);
    return PROP_TAG(PROP_TYPE(dasl->tag), id);
}

// A property the item does not have gives an empty value.
VARIANT ItemObject::GetField(const DispatchArgs& args) {
    PropTag tag = FieldTag(args);
    const Message& message = state_->Live();
    const PropValue* value = PROP_ID(tag) ? FindValue(message.props, tag) : nullptr;
    return value ? PropToVariant(*value, message.CodePage()) : NoResult();
}

VARIANT ItemObject::Save(const DispatchArgs&) {
    const Message& message = state_->Live();
    if (state_->saving) BeingSaved();
    StoreBackend& backend = state_->folder.store->Backend();
    if (state_->saved) {
        backend.UpdateMessage(*state_->saved, message);
        return NoResult();
    }
    std::function<NodeId()> write = backend.PrepareCreateMessage(state_->folder.folder, message);
    if (!write) {
        state_->saved = backend.CreateMessage(state_->folder.folder, message);
        return NoResult();
    }
    state_->saving = true;
    NodeId saved = 0;
    try {
        SessionUnlocked unlocked(Session());
        saved = write();
    } catch (...) {
        state_->saving = false;  // the lock is held again here
        throw;
    }
    state_->saving = false;
    state_->saved = saved;
    return NoResult();
}

}  // namespace mapi
