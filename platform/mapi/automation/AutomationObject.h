// The base of every automation object of the MAPI library: argument reading, the member tables
// that map a dispatch identifier and kind onto a member function, and the translation of
// failures into the status codes and dispatch exceptions that COM callers expect.
#pragma once
#include <memory>
#include <string>

#include "Dispatch.h"

namespace mapi {

struct SessionState;

// Failures of a call's shape; Invoke turns them into DISP_E_MEMBERNOTFOUND,
// DISP_E_BADPARAMCOUNT and DISP_E_TYPEMISMATCH.
struct MemberNotFound {};
struct BadParamCount {};
struct ArgumentTypeMismatch {
    UINT position;  // index into DISPPARAMS::rgvarg, as COM reports it
};

// The arguments of one call in their natural order (COM passes them last first). The value of a
// property put is the last argument. Readers convert as automation does (VariantChangeType) and
// raise ArgumentTypeMismatch when the value does not convert.
class DispatchArgs {
public:
    explicit DispatchArgs(const DISPPARAMS* params);

    size_t Count() const { return count_; }
    // Given, and not a missing optional argument (VT_EMPTY, or VT_ERROR DISP_E_PARAMNOTFOUND).
    bool Has(size_t i) const;
    const VARIANT& At(size_t i) const { return reversed_[count_ - 1 - i]; }

    int32_t Int(size_t i) const;
    bool Bool(size_t i) const;
    std::u16string Text(size_t i) const;
    int32_t IntOr(size_t i, int32_t fallback) const { return Has(i) ? Int(i) : fallback; }
    std::u16string TextOr(size_t i, const std::u16string& fallback) const { return Has(i) ? Text(i) : fallback; }
    // An argument that is accepted and has no effect: it only has to be a number when given.
    void AcceptNumber(size_t i) const { IntOr(i, 0); }
    [[noreturn]] void Mismatch(size_t i) const { throw ArgumentTypeMismatch{UINT(count_ - 1 - i)}; }

private:
    VARIANT Converted(size_t i, VARTYPE type) const;

    const VARIANT* reversed_;
    size_t count_;
};

enum class Kind : WORD {
    Method = DISPATCH_METHOD,
    Get = DISPATCH_PROPERTYGET,
    Put = DISPATCH_PROPERTYPUT,
};

// One entry of an object's member table.
template <class T>
struct Member {
    DISPID id;
    Kind kind;
    uint8_t minArgs;
    uint8_t maxArgs;
    VARIANT (T::*call)(const DispatchArgs&);
};

// Runs the member of `members` that (dispid, flags) names. A caller may combine kinds in `flags`
// (DISPATCH_METHOD | DISPATCH_PROPERTYGET), as script hosts do.
template <class T, size_t N>
VARIANT CallMember(T& self, const Member<T> (&members)[N], DISPID dispid, WORD flags, const DispatchArgs& args) {
    for (const Member<T>& m : members) {
        if (m.id != dispid || (WORD(m.kind) & flags) == 0) continue;
        if (args.Count() < m.minArgs || args.Count() > m.maxArgs) throw BadParamCount{};
        return (self.*m.call)(args);
    }
    throw MemberNotFound{};
}

class AutomationObject : public CDispatchObject {
public:
    // Takes the session's lock for the whole call.
    HRESULT Invoke(DISPID dispid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                   UINT* argError) final;

protected:
    explicit AutomationObject(std::shared_ptr<SessionState> session) : session_(std::move(session)) {}

    // Runs one call; raises the failures above or MapiError.
    virtual VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) = 0;

    SessionState& Session() const { return *session_; }
    const std::shared_ptr<SessionState>& SharedSession() const { return session_; }

private:
    std::shared_ptr<SessionState> session_;
};

// Results.
VARIANT TextResult(const std::u16string& text);
VARIANT IntResult(int32_t value);
VARIANT BoolResult(bool value);
VARIANT DateResult(DATE value);
VARIANT NoResult();
// Hands the new object's only reference to the caller.
VARIANT ObjectResult(AutomationObject* object);
VARIANT NoObjectResult();  // an object result that holds no object

}  // namespace mapi
