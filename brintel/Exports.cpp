// The library's five exports and its process-wide state.
#include <algorithm>

#include "Brintel.h"
#include "BrintelApp.h"
#include "LibraryCheck.h"
#include "PstSession.h"

namespace {
// Created when the library is loaded, in this order, and destroyed in the reverse order when it
// is unloaded; the session's destruction closes it.
brintel::CPSTSession g_session;
CString g_pendingError;
CBrintelApp g_app;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Hands the pending text (or "Success") to the caller and clears it; a length query reads nothing.
size_t ReadPendingError(char16_t* buffer, size_t capacity) {
    const std::u16string text = g_pendingError.IsEmpty() ? std::u16string(u"Success") : g_pendingError.str();
    const size_t length = text.size();
    if (!buffer || capacity == 0) return length;

    size_t copied = std::min(length, capacity - 1);
    if (copied < length && copied > 0 && IsHighSurrogate(text[copied - 1])) --copied;
    std::copy_n(text.data(), copied, buffer);
    buffer[copied] = 0;
    g_pendingError.Empty();
    return length;
}
}  // namespace

extern "C" {

BRINTEL_API int Brintel(void) {
    try {
        return brintel::CanCreateAutomationSession(g_pendingError);
    } catch (...) {
        return FALSE;
    }
}

BRINTEL_API int OpenPSTSession(const char16_t* path) {
    try {
        g_pendingError.Empty();
        return g_session.OpenTempPST(CString(path), g_pendingError);
    } catch (...) {
        return FALSE;
    }
}

BRINTEL_API void ClosePSTSession(void) {
    try {
        g_session.Close();
    } catch (...) {
    }
}

BRINTEL_API size_t GetError(char16_t* buffer, size_t capacity) {
    try {
        return ReadPendingError(buffer, capacity);
    } catch (...) {
        return 0;
    }
}

BRINTEL_API size_t GetPSTError(char16_t* buffer, size_t capacity) { return GetError(buffer, capacity); }

}  // extern "C"
