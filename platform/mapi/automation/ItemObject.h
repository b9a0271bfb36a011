// A message item of a folder. A new item lives in memory until Save writes it to its store
// (CreateMessage the first time, UpdateMessage after); an item deleted before it was ever saved
// leaves nothing behind.
//
// The item keeps its message in the message's own named-property id space. Named property tags
// that callers see (GetNamedPropTag, SetField, GetField by tag, contents table columns) use the
// store's ids; the item translates them through the property's name.
//
// ImportFile reads an Outlook .msg file (a compound file) into the item, replacing what it held:
// format 9 (Unicode .msg) and format 3 (ANSI .msg) read the same files, since the reader takes
// the strings of either kind with their code page; other formats are not supported. SaveAs
// format 1024 writes the message as an Internet message (.eml).
//
// ImportFile reads its file, and the first Save of an item of a store that writes in two steps
// (a mail server) waits on the server, with the session's lock free, so that items of several
// threads are read and stored at the same time.
//
// The "sent" flag (DISPID 56): TRUE marks the item as a sent, read message (MSGFLAG_UNSENT
// cleared, MSGFLAG_READ set), FALSE as an unsent draft (MSGFLAG_UNSENT set).
#pragma once
#include <optional>

#include "FolderObjects.h"

namespace mapi {

struct ItemState {
    FolderPlace folder;
    std::optional<NodeId> saved;  // the message in the store, once saved
    Message message;
    bool deleted = false;
    bool saving = false;  // a first save is on its way to the store

    // The message; raises once the item was deleted.
    Message& Live();
};

class ItemObject : public AutomationObject {
public:
    ItemObject(std::shared_ptr<SessionState> session, FolderPlace folder, const std::u16string& messageClass);

protected:
    VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) override;

private:
    VARIANT ImportFile(const DispatchArgs& args);
    VARIANT SaveAs(const DispatchArgs& args);
    VARIANT Delete(const DispatchArgs& args);
    VARIANT SetSent(const DispatchArgs& args);
    VARIANT Sent(const DispatchArgs&);
    VARIANT Subject(const DispatchArgs&);
    VARIANT HtmlBody(const DispatchArgs&);
    VARIANT MessageClass(const DispatchArgs&);
    VARIANT FromText(const DispatchArgs&);
    VARIANT FromAltText(const DispatchArgs&);
    VARIANT To(const DispatchArgs&);
    VARIANT Importance(const DispatchArgs&);
    VARIANT Date(const DispatchArgs&);
    VARIANT Attachments(const DispatchArgs&);
    VARIANT Recipients(const DispatchArgs&);
    VARIANT NamedPropTag(const DispatchArgs& args);
    VARIANT SetField(const DispatchArgs& args);
    VARIANT GetField(const DispatchArgs& args);
    VARIANT Save(const DispatchArgs&);

    // The message's own id for a property id that callers use; 0 when the message has none.
    PropId LocalId(PropId id, bool create);
    // The tag, in the message's own ids, that a GetField argument names.
    PropTag FieldTag(const DispatchArgs& args);
    VARIANT TextOf(PropId id);

    std::shared_ptr<ItemState> state_;
};

}  // namespace mapi
