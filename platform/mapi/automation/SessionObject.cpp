#include "SessionObject.h"

#include <string.h>

#include "CString.h"
#include "Logons.h"
#include "StoreObjects.h"

namespace mapi {

namespace {
const DISPID kOption30 = 0x60020030;
const DISPID kOption2D = 0x6002002D;
const DISPID kOption29 = 0x60020029;
const DISPID kOption44 = 0x60020044;
}  // namespace

VARIANT SessionObject::Call(DISPID dispid, WORD flags, const DispatchArgs& args) {
    static const Member<SessionObject> members[] = {
        {0x6002001D, Kind::Get, 0, 0, &SessionObject::Version},
        {0x6002001F, Kind::Method, 1, 5, &SessionObject::OpenPstStore},
        {4, Kind::Method, 0, 6, &SessionObject::LogonProfile},
        {5, Kind::Method, 1, 2, &SessionObject::LogonExchangeMailbox},
        {0x6002003E, Kind::Method, 1, 3, &SessionObject::LogonHostedMailbox},
        {0x60020042, Kind::Method, 1, 3, &SessionObject::DiscoverConnection},
        {0x60020043, Kind::Method, 2, 2, &SessionObject::LogonWithConnection},
        {2, Kind::Get, 0, 0, &SessionObject::LoggedOn},
        {18, Kind::Method, 0, 0, &SessionObject::Logoff},
        {6, Kind::Get, 0, 0, &SessionObject::Stores},
        {13, Kind::Get, 0, 0, &SessionObject::CurrentUser},
        {0x60020018, Kind::Get, 0, 0, &SessionObject::Profiles},
        {0x6002003B, Kind::Method, 1, 3, &SessionObject::OpenArchiveStore},
        {0x6002002F, Kind::Method, 1, 3, &SessionObject::OpenUserPublicStore},
        {0x6002002B, Kind::Put, 1, 1, &SessionObject::SetParentWindow},
        {0x6002002B, Kind::Get, 0, 0, &SessionObject::ParentWindow},
        {kOption30, Kind::Put, 1, 1, &SessionObject::SetOption<kOption30>},
        {kOption30, Kind::Get, 0, 0, &SessionObject::Option<kOption30>},
        {kOption2D, Kind::Put, 1, 1, &SessionObject::SetOption<kOption2D>},
        {kOption2D, Kind::Get, 0, 0, &SessionObject::Option<kOption2D>},
        {kOption29, Kind::Put, 1, 1, &SessionObject::SetOption<kOption29>},
        {kOption29, Kind::Get, 0, 0, &SessionObject::Option<kOption29>},
        {kOption44, Kind::Put, 1, 1, &SessionObject::SetOption<kOption44>},
        {kOption44, Kind::Get, 0, 0, &SessionObject::Option<kOption44>},
    };
    return CallMember(*this, members, dispid, flags, args);
}

VARIANT SessionObject::Version(const DispatchArgs&) { return TextResult(Session().version); }

// Path; format (1 existing file, 2 new Unicode file, 3 new ANSI file); display name and password
// of a new file; flags (kPstScratchStore: a scratch file, saved without durability barriers).
VARIANT SessionObject::OpenPstStore(const DispatchArgs& args) {
    std::u16string path = args.Text(0);
    int32_t format = args.IntOr(1, 1);
    std::u16string displayName = args.TextOr(2, u"");
    std::u16string password = args.TextOr(3, u"");
    int32_t storeFlags = args.IntOr(4, 0);
    return StoreResult(SharedSession(), LogonPstStore(Session(), path, format, displayName, password, storeFlags));
}

// Profile name; password, dialog, new-session and no-mailbox switches (accepted); parent window.
VARIANT SessionObject::LogonProfile(const DispatchArgs& args) {
    std::u16string profile = args.TextOr(0, u"");
    if (args.Has(4)) Session().parentWindow = args.Int(4);
    mapi::LogonProfile(Session(), profile);
    return NoResult();
}

VARIANT SessionObject::LogonExchangeMailbox(const DispatchArgs& args) {
    std::u16string mailbox = args.Text(0);
    std::u16string server = args.TextOr(1, u"");
    LogonMailbox(Session(), mailbox, server);
    return NoResult();
}

namespace {
// The password argument as a secret; the copy that the argument reader made is wiped.
imap::Secret PasswordArgument(const DispatchArgs& args, size_t index) {
    std::u16string text = args.TextOr(index, u"");
    imap::Secret secret(Utf16ToUtf8(text));
    if (!text.empty()) explicit_bzero(text.data(), text.size() * sizeof(char16_t));
    return secret;
}
}  // namespace

// User, user again, password. The password goes only to the mail server and is wiped with the
// session.
VARIANT SessionObject::LogonHostedMailbox(const DispatchArgs& args) {
    std::u16string user = args.Text(0);
    mapi::LogonHostedMailbox(Session(), user, PasswordArgument(args, 2));
    return NoResult();
}

// User, user again, password (not used: discovery sends no credentials).
VARIANT SessionObject::DiscoverConnection(const DispatchArgs& args) {
    return TextResult(mapi::DiscoverConnection(Session(), args.Text(0)));
}

VARIANT SessionObject::LogonWithConnection(const DispatchArgs& args) {
    std::u16string user = args.Text(0);
    std::u16string connection = args.Text(1);
    mapi::LogonWithConnection(Session(), user, connection);
    return NoResult();
}

VARIANT SessionObject::LoggedOn(const DispatchArgs&) { return BoolResult(Session().loggedOn); }

VARIANT SessionObject::Logoff(const DispatchArgs&) {
    Session().Logoff();
    return NoResult();
}

VARIANT SessionObject::Stores(const DispatchArgs&) { return ObjectResult(new StoresObject(SharedSession())); }

VARIANT SessionObject::CurrentUser(const DispatchArgs&) {
    return ObjectResult(new AddressEntryObject(SharedSession(), Session().userAddress));
}

VARIANT SessionObject::Profiles(const DispatchArgs&) { return ObjectResult(new ProfilesObject(SharedSession())); }

// Address of the mailbox owner; the archive kind and flags are accepted.
VARIANT SessionObject::OpenArchiveStore(const DispatchArgs& args) {
    std::u16string address = args.Text(0);
    const AccountSettings& account = AccountNamed(Session(), address);
    return StoreResult(SharedSession(), OpenAccountStore(Session(), account, StoreRole::Archive));
}

// The user's address entry; the kind and flags are accepted.
VARIANT SessionObject::OpenUserPublicStore(const DispatchArgs& args) {
    if (args.At(0).vt != VT_DISPATCH) args.Mismatch(0);
    return StoreResult(SharedSession(), PublicFolderStore(Session()));
}

VARIANT SessionObject::SetParentWindow(const DispatchArgs& args) {
    Session().parentWindow = args.Int(0);
    return NoResult();
}

VARIANT SessionObject::ParentWindow(const DispatchArgs&) { return IntResult(Session().parentWindow); }

template <DISPID option>
VARIANT SessionObject::SetOption(const DispatchArgs& args) {
    Session().flags[option] = args.Bool(0);
    return NoResult();
}

template <DISPID option>
VARIANT SessionObject::Option(const DispatchArgs&) {
    auto it = Session().flags.find(option);
    return BoolResult(it != Session().flags.end() && it->second);
}

VARIANT ProfilesObject::Call(DISPID dispid, WORD flags, const DispatchArgs& args) {
    static const Member<ProfilesObject> members[] = {
        {0x60020000, Kind::Get, 0, 0, &ProfilesObject::Count},
        {0x60020002, Kind::Method, 1, 1, &ProfilesObject::NameAt},
        {0x60020004, Kind::Get, 0, 0, &ProfilesObject::DefaultName},
    };
    return CallMember(*this, members, dispid, flags, args);
}

VARIANT ProfilesObject::Count(const DispatchArgs&) { return IntResult(int32_t(Session().settings.profiles.size())); }

VARIANT ProfilesObject::NameAt(const DispatchArgs& args) {
    int32_t index = args.Int(0);
    const auto& profiles = Session().settings.profiles;
    if (index < 1 || size_t(index) > profiles.size())
        throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): there is no profile " + std::to_string(index) +
                                              "; " + std::to_string(profiles.size()) + " are configured");
    return TextResult(profiles[size_t(index) - 1].name);
}

VARIANT ProfilesObject::DefaultName(const DispatchArgs&) {
    const ProfileSettings* profile = Session().settings.DefaultProfile();
    return TextResult(profile ? profile->name : u"");
}

VARIANT AddressEntryObject::Call(DISPID dispid, WORD flags, const DispatchArgs& args) {
    static const Member<AddressEntryObject> members[] = {
        {7, Kind::Get, 0, 0, &AddressEntryObject::Address},
    };
    return CallMember(*this, members, dispid, flags, args);
}

VARIANT AddressEntryObject::Address(const DispatchArgs&) { return TextResult(address_); }

}  // namespace mapi
