// The stores collection of a session and the store object.
#pragma once
#include "SessionState.h"

namespace mapi {

// Stores are named by a 1-based index or by display name (without regard to case).
class StoresObject : public AutomationObject {
public:
    explicit StoresObject(std::shared_ptr<SessionState> session) : AutomationObject(std::move(session)) {}

protected:
    VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) override;

private:
    VARIANT DefaultStore(const DispatchArgs&);
    VARIANT Count(const DispatchArgs&);
    VARIANT Item(const DispatchArgs& args);
    VARIANT OpenMailbox(const DispatchArgs& args);
    VARIANT OpenMailboxArchive(const DispatchArgs& args);
    VARIANT PublicFolderStore(const DispatchArgs&);
};

class StoreObject : public AutomationObject {
public:
    StoreObject(std::shared_ptr<SessionState> session, std::shared_ptr<OpenStore> store)
        : AutomationObject(std::move(session)), store_(std::move(store)) {}

protected:
    VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) override;

private:
    VARIANT Name(const DispatchArgs&);
    VARIANT KindNumber(const DispatchArgs&);
    VARIANT RootFolder(const DispatchArgs&);
    VARIANT IpmRootFolder(const DispatchArgs&);
    VARIANT DefaultFolder(const DispatchArgs& args);
    VARIANT FolderByEntryId(const DispatchArgs& args);

    VARIANT Folder(NodeId node);

    std::shared_ptr<OpenStore> store_;
};

VARIANT StoreResult(const std::shared_ptr<SessionState>& session, std::shared_ptr<OpenStore> store);

}  // namespace mapi
