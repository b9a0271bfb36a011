// The session object that "Redemption.RDOSession" creates: version, PST stores, logons, the
// stores collection, the current user, the profiles, and the session options (accepted and kept;
// they change nothing in this library).
#pragma once
#include "SessionState.h"

namespace mapi {

class SessionObject : public AutomationObject {
public:
    explicit SessionObject(std::shared_ptr<SessionState> session) : AutomationObject(std::move(session)) {}

protected:
    VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) override;

private:
    VARIANT Version(const DispatchArgs&);
    VARIANT OpenPstStore(const DispatchArgs& args);
    VARIANT LogonProfile(const DispatchArgs& args);
    VARIANT LogonExchangeMailbox(const DispatchArgs& args);
    VARIANT LogonHostedMailbox(const DispatchArgs& args);
    VARIANT DiscoverConnection(const DispatchArgs& args);
    VARIANT LogonWithConnection(const DispatchArgs& args);
    VARIANT LoggedOn(const DispatchArgs&);
    VARIANT Logoff(const DispatchArgs&);
    VARIANT Stores(const DispatchArgs&);
    VARIANT CurrentUser(const DispatchArgs&);
    VARIANT Profiles(const DispatchArgs&);
    VARIANT OpenArchiveStore(const DispatchArgs& args);
    VARIANT OpenUserPublicStore(const DispatchArgs& args);
    VARIANT SetParentWindow(const DispatchArgs& args);
    VARIANT ParentWindow(const DispatchArgs&);
    template <DISPID option>
    VARIANT SetOption(const DispatchArgs& args);
    template <DISPID option>
    VARIANT Option(const DispatchArgs&);
};

// The profiles of the settings file, by 1-based index.
class ProfilesObject : public AutomationObject {
public:
    explicit ProfilesObject(std::shared_ptr<SessionState> session) : AutomationObject(std::move(session)) {}

protected:
    VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) override;

private:
    VARIANT Count(const DispatchArgs&);
    VARIANT NameAt(const DispatchArgs& args);
    VARIANT DefaultName(const DispatchArgs&);
};

// The address entry of the session's user.
class AddressEntryObject : public AutomationObject {
public:
    AddressEntryObject(std::shared_ptr<SessionState> session, std::u16string address)
        : AutomationObject(std::move(session)), address_(std::move(address)) {}

protected:
    VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) override;

private:
    VARIANT Address(const DispatchArgs&);

    std::u16string address_;
};

}  // namespace mapi
