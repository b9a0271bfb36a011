#include "DatabaseKeyFilter.h"

namespace {
bool MayConvertAmbiguously(std::u16string_view key) {
    for (char16_t ch : key) {
        if ((ch >= 0xD800 && ch <= 0xDFFF) || ch == 0xFFFD) return true;
    }
    return false;
}
}  // namespace

void CDatabaseKeyFilter::Add(std::u16string_view key) {
    if (m_bUnsure) return;
    if (MayConvertAmbiguously(key)) {
        m_Sent.Clear();
        m_bUnsure = true;
        return;
    }
    m_Sent.Add(key);
}

bool CDatabaseKeyFilter::MayHold(std::u16string_view key) const {
    return m_bUnsure || MayConvertAmbiguously(key) || m_Sent.MayHold(key);
}

void CDatabaseKeyFilter::Clear() {
    m_Sent.Clear();
    m_bUnsure = false;
}
