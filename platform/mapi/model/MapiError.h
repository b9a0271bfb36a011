// The failure that every part of the stand-in raises internally. The automation objects turn it
// into a dispatch exception carrying `description`; it never leaves the stand-in as an exception.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace mapi {

enum : int32_t {
    MAPI_E_CALL_FAILED = int32_t(0x80004005),
    MAPI_E_NOT_ENOUGH_MEMORY = int32_t(0x8007000E),
    MAPI_E_INVALID_PARAMETER = int32_t(0x80070057),
    MAPI_E_NO_SUPPORT = int32_t(0x80040102),
    MAPI_E_NOT_FOUND = int32_t(0x8004010F),
    MAPI_E_LOGON_FAILED = int32_t(0x80040111),
    MAPI_E_CORRUPT_DATA = int32_t(0x8004011B),
    MAPI_E_NETWORK_ERROR = int32_t(0x80040115),
    MAPI_E_DISK_ERROR = int32_t(0x80040116),
    MAPI_E_NO_ACCESS = int32_t(0x80070005),
    MAPI_E_STORE_FULL = int32_t(0x8004060C),
    MAPI_E_COLLISION = int32_t(0x80040604),
    MAPI_E_UNKNOWN_FLAGS = int32_t(0x80040106),
};

class MapiError : public std::runtime_error {
public:
    // `description` is UTF-8; it should name the failure and, for MAPI codes, contain the code
    // in the form "MAPI_E_STORE_FULL (0x8004060C)" so callers can recognise it in the text.
    MapiError(int32_t hr, const std::string& description) : std::runtime_error(description), hr_(hr) {}
    int32_t hr() const { return hr_; }

private:
    int32_t hr_;
};

// A refused sign-in, its code leading the text as for every MAPI code.
[[noreturn]] inline void LogonFailed(const std::string& reason) {
    throw MapiError(MAPI_E_LOGON_FAILED, "MAPI_E_LOGON_FAILED (0x80040111): " + reason);
}

}  // namespace mapi
