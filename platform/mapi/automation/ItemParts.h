// The recipients and attachments of an item: the two collections (count, 1-based element) and
// their elements. Elements read the item's message as it is now; an element whose index the
// message no longer has (after a new import) raises MAPI_E_NOT_FOUND.
#pragma once
#include "ItemObject.h"

namespace mapi {

enum class PartKind { Recipient, Attachment };

class PartsObject : public AutomationObject {
public:
    PartsObject(std::shared_ptr<SessionState> session, std::shared_ptr<ItemState> item, PartKind kind)
        : AutomationObject(std::move(session)), item_(std::move(item)), kind_(kind) {}

protected:
    VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) override;

private:
    VARIANT Count(const DispatchArgs&);
    VARIANT Item(const DispatchArgs& args);
    size_t Size();

    std::shared_ptr<ItemState> item_;
    PartKind kind_;
};

class RecipientObject : public AutomationObject {
public:
    RecipientObject(std::shared_ptr<SessionState> session, std::shared_ptr<ItemState> item, size_t index)
        : AutomationObject(std::move(session)), item_(std::move(item)), index_(index) {}

protected:
    VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) override;

private:
    VARIANT Address(const DispatchArgs&);
    VARIANT SmtpAddress(const DispatchArgs&);
    VARIANT Type(const DispatchArgs&);
    const Recipient& Part(uint32_t& codepage);

    std::shared_ptr<ItemState> item_;
    size_t index_;
};

class AttachmentObject : public AutomationObject {
public:
    AttachmentObject(std::shared_ptr<SessionState> session, std::shared_ptr<ItemState> item, size_t index)
        : AutomationObject(std::move(session)), item_(std::move(item)), index_(index) {}

protected:
    VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) override;

private:
    VARIANT FileName(const DispatchArgs&);

    std::shared_ptr<ItemState> item_;
    size_t index_;
};

}  // namespace mapi
