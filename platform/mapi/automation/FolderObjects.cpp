#include "FolderObjects.h"

#include "CString.h"
#include "ItemObject.h"
#include "StoreObjects.h"
#include "TableObject.h"

namespace mapi {

namespace {
const char16_t kDefaultContainerClass[] = u"IPF.Note";
const char16_t kDefaultMessageClass[] = u"IPM.Note";

std::u16string FolderName(StoreBackend& backend, NodeId folder) {
    return backend.FolderProperties(folder).GetText(PID_DISPLAY_NAME);
}

std::optional<NodeId> SubFolderNamed(StoreBackend& backend, NodeId parent, const std::u16string& name) {
    for (NodeId child : backend.SubFolders(parent))
        if (CString(FolderName(backend, child)).CompareNoCase(CString(name)) == 0) return child;
    return std::nullopt;
}
}  // namespace

VARIANT FolderResult(const std::shared_ptr<SessionState>& session, std::shared_ptr<OpenStore> store, NodeId folder) {
    return ObjectResult(new FolderObject(session, FolderPlace{std::move(store), folder}));
}

VARIANT FolderObject::Call(DISPID dispid, WORD flags, const DispatchArgs& args) {
    static const Member<FolderObject> members[] = {
        {0, Kind::Get, 0, 0, &FolderObject::Name},   {11, Kind::Get, 0, 0, &FolderObject::Parent},
        {14, Kind::Get, 0, 0, &FolderObject::Store}, {17, Kind::Get, 0, 0, &FolderObject::Items},
        {18, Kind::Get, 0, 0, &FolderObject::Folders}, {6, Kind::Method, 0, 0, &FolderObject::Save},
    };
    return CallMember(*this, members, dispid, flags, args);
}

VARIANT FolderObject::Name(const DispatchArgs&) { return TextResult(FolderName(place_.store->Backend(), place_.folder)); }

// The root folder has no parent.
VARIANT FolderObject::Parent(const DispatchArgs&) {
    StoreBackend& backend = place_.store->Backend();
    NodeId parent = backend.ParentFolder(place_.folder);
    if (parent == place_.folder) return NoObjectResult();
    return FolderResult(SharedSession(), place_.store, parent);
}

VARIANT FolderObject::Store(const DispatchArgs&) {
    place_.store->Backend();
    return StoreResult(SharedSession(), place_.store);
}

VARIANT FolderObject::Items(const DispatchArgs&) {
    place_.store->Backend();
    return ObjectResult(new ItemsObject(SharedSession(), place_));
}

VARIANT FolderObject::Folders(const DispatchArgs&) {
    place_.store->Backend();
    return ObjectResult(new FoldersObject(SharedSession(), place_));
}

// Folders are written when they are created, so saving only confirms that the folder still exists.
VARIANT FolderObject::Save(const DispatchArgs&) {
    place_.store->Backend().FolderProperties(place_.folder);
    return NoResult();
}

VARIANT FoldersObject::Call(DISPID dispid, WORD flags, const DispatchArgs& args) {
    static const Member<FoldersObject> members[] = {
        {1, Kind::Get, 0, 0, &FoldersObject::Count},    {4, Kind::Method, 1, 2, &FoldersObject::Add},
        {5, Kind::Method, 0, 0, &FoldersObject::First}, {7, Kind::Method, 0, 0, &FoldersObject::Next},
        {9, Kind::Method, 1, 1, &FoldersObject::Item},  {13, Kind::Get, 0, 0, &FoldersObject::Table},
    };
    return CallMember(*this, members, dispid, flags, args);
}

VARIANT FoldersObject::Count(const DispatchArgs&) {
    return IntResult(int32_t(parent_.store->Backend().SubFolders(parent_.folder).size()));
}

VARIANT FoldersObject::Add(const DispatchArgs& args) {
    std::u16string name = args.Text(0);
    std::u16string containerClass = args.TextOr(1, kDefaultContainerClass);
    if (CString(name).Trim().IsEmpty())
        throw MapiError(MAPI_E_INVALID_PARAMETER, "MAPI_E_INVALID_PARAMETER (0x80070057): a folder needs a name");
    if (containerClass.empty()) containerClass = kDefaultContainerClass;
    StoreBackend& backend = parent_.store->Backend();
    if (SubFolderNamed(backend, parent_.folder, name))
        throw MapiError(MAPI_E_COLLISION, "MAPI_E_COLLISION (0x80040604): a folder named \"" + Utf16ToUtf8(name) +
                                              "\" already exists here");
    PropertyBag props;
    props.Set(PID_DISPLAY_NAME, PropValue::Unicode(name));
    props.Set(PID_CONTAINER_CLASS, PropValue::Unicode(containerClass));
    return FolderResult(SharedSession(), parent_.store, backend.CreateFolder(parent_.folder, props));
}

VARIANT FoldersObject::First(const DispatchArgs& args) {
    walk_ = parent_.store->Backend().SubFolders(parent_.folder);
    next_ = 0;
    return Next(args);
}

VARIANT FoldersObject::Next(const DispatchArgs& args) {
    if (!walk_) return First(args);
    if (next_ >= walk_->size()) return NoObjectResult();
    return FolderResult(SharedSession(), parent_.store, (*walk_)[next_++]);
}

VARIANT FoldersObject::Item(const DispatchArgs& args) {
    StoreBackend& backend = parent_.store->Backend();
    if (args.At(0).vt == VT_BSTR) {
        std::u16string name = args.Text(0);
        std::optional<NodeId> child = SubFolderNamed(backend, parent_.folder, name);
        if (!child)
            throw MapiError(MAPI_E_NOT_FOUND,
                            "MAPI_E_NOT_FOUND (0x8004010F): there is no folder named \"" + Utf16ToUtf8(name) + "\" here");
        return FolderResult(SharedSession(), parent_.store, *child);
    }
    int32_t index = args.Int(0);
    std::vector<NodeId> children = backend.SubFolders(parent_.folder);
    if (index < 1 || size_t(index) > children.size())
        throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): there is no folder " + std::to_string(index) +
                                              "; the folder has " + std::to_string(children.size()) + " sub-folders");
    return FolderResult(SharedSession(), parent_.store, children[size_t(index) - 1]);
}

VARIANT FoldersObject::Table(const DispatchArgs&) {
    return ObjectResult(new TableObject(SharedSession(), parent_, TableSource::SubFolders));
}

VARIANT ItemsObject::Call(DISPID dispid, WORD flags, const DispatchArgs& args) {
    static const Member<ItemsObject> members[] = {
        {1, Kind::Get, 0, 0, &ItemsObject::Count},
        {4, Kind::Method, 0, 1, &ItemsObject::Add},
        {13, Kind::Get, 0, 0, &ItemsObject::Table},
    };
    return CallMember(*this, members, dispid, flags, args);
}

VARIANT ItemsObject::Count(const DispatchArgs&) {
    return IntResult(int32_t(folder_.store->Backend().Messages(folder_.folder).size()));
}

// The new item exists only in memory until it is saved. The folder is looked up without reading
// its properties (which a mail server answers with a round trip); a folder deleted meanwhile
// fails the save.
VARIANT ItemsObject::Add(const DispatchArgs& args) {
    std::u16string messageClass = args.TextOr(0, kDefaultMessageClass);
    folder_.store->Backend().ParentFolder(folder_.folder);
    return ObjectResult(new ItemObject(SharedSession(), folder_, messageClass.empty() ? kDefaultMessageClass : messageClass));
}

VARIANT ItemsObject::Table(const DispatchArgs&) {
    return ObjectResult(new TableObject(SharedSession(), folder_, TableSource::Contents));
}

}  // namespace mapi
