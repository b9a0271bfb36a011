// A folder, the collection of its sub-folders and the collection of its items.
#pragma once
#include "SessionState.h"

namespace mapi {

// Where a folder-bound object lives.
struct FolderPlace {
    std::shared_ptr<OpenStore> store;
    NodeId folder = 0;
};

class FolderObject : public AutomationObject {
public:
    FolderObject(std::shared_ptr<SessionState> session, FolderPlace place)
        : AutomationObject(std::move(session)), place_(std::move(place)) {}

protected:
    VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) override;

private:
    VARIANT Name(const DispatchArgs&);
    VARIANT Parent(const DispatchArgs&);
    VARIANT Store(const DispatchArgs&);
    VARIANT Items(const DispatchArgs&);
    VARIANT Folders(const DispatchArgs&);
    VARIANT Save(const DispatchArgs&);

    FolderPlace place_;
};

// Sub-folders by 1-based index or by name; GetFirst and GetNext walk them in creation order and
// give no object past the last one (GetNext before any GetFirst starts the walk).
class FoldersObject : public AutomationObject {
public:
    FoldersObject(std::shared_ptr<SessionState> session, FolderPlace parent)
        : AutomationObject(std::move(session)), parent_(std::move(parent)) {}

protected:
    VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) override;

private:
    VARIANT Count(const DispatchArgs&);
    VARIANT Add(const DispatchArgs& args);
    VARIANT First(const DispatchArgs&);
    VARIANT Next(const DispatchArgs&);
    VARIANT Item(const DispatchArgs& args);
    VARIANT Table(const DispatchArgs&);

    FolderPlace parent_;
    std::optional<std::vector<NodeId>> walk_;  // the sub-folders as the walk found them
    size_t next_ = 0;
};

class ItemsObject : public AutomationObject {
public:
    ItemsObject(std::shared_ptr<SessionState> session, FolderPlace folder)
        : AutomationObject(std::move(session)), folder_(std::move(folder)) {}

protected:
    VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) override;

private:
    VARIANT Count(const DispatchArgs&);
    VARIANT Add(const DispatchArgs& args);
    VARIANT Table(const DispatchArgs&);

    FolderPlace folder_;
};

VARIANT FolderResult(const std::shared_ptr<SessionState>& session, std::shared_ptr<OpenStore> store, NodeId folder);

}  // namespace mapi
