#include "Guid.h"

#include <cstdio>
#include <random>

GUID CoCreateGuid() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    GUID g;
    for (size_t i = 0; i < g.size(); i += 8) {
        uint64_t r = engine();
        for (size_t k = 0; k < 8; ++k) g[i + k] = uint8_t(r >> (8 * k));
    }
    g[6] = uint8_t((g[6] & 0x0F) | 0x40);  // version 4
    g[8] = uint8_t((g[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return g;
}

CString StringFromGUID(const GUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[0],
                  g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return CString(buf);
}
