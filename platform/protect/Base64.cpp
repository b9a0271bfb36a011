#include "Base64.h"

#include <sodium.h>

CString EncodeBase64(const std::vector<BYTE>& data) {
    std::string text(sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data.data(), data.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminator
    return CString(text);
}

BOOL DecodeBase64(const CString& text, std::vector<BYTE>& data) {
    if (sodium_init() < 0) return FALSE;
    for (char16_t ch : text.str()) {
        if (ch > 0x7F) return FALSE;
    }
    const std::string ascii = text.ToUtf8();
    std::vector<BYTE> out(ascii.size() / 4 * 3 + 3);
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), ascii.data(), ascii.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != ascii.data() + ascii.size()) {
        return FALSE;
    }
    out.resize(length);
    data = std::move(out);
    return TRUE;
}
