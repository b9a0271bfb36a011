#include "LongKeys.h"

#include <sodium.h>

#include <vector>

namespace {
constexpr int kDigestLength = 2 * crypto_hash_sha256_BYTES;  // hexadecimal digits
constexpr int kPrefixLength = MAX_KEY_LENGTH - 1 - kDigestLength;

bool IsHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }

// The digest of the key's UTF-16 code units (little-endian), exact for any text.
CString DigestText(const CString& key) {
    std::vector<unsigned char> bytes;
    bytes.reserve(size_t(key.GetLength()) * 2);
    for (char16_t ch : key.str()) {
        bytes.push_back(static_cast<unsigned char>(ch & 0xFF));
        bytes.push_back(static_cast<unsigned char>(ch >> 8));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    char hex[kDigestLength + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return CString(hex);
}
}  // namespace

CString ShortenLongKey(const CString& key) {
    if (key.GetLength() <= MAX_KEY_LENGTH) return key;
    static const int sodiumReady = sodium_init();  // picks the library's fastest code; the digest is the same
    (void)sodiumReady;
    // The prefix does not end inside a character.
    int prefixLength = kPrefixLength;
    if (IsHighSurrogate(key[prefixLength - 1])) --prefixLength;
    return key.Left(prefixLength) + u"#" + DigestText(key);
}
