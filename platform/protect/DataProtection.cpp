#include "DataProtection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "SpecialFolders.h"

namespace {
using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

constexpr unsigned char kMagic[4] = {'D', 'P', 'B', '1'};
constexpr size_t kHeaderSize = sizeof kMagic + crypto_secretbox_NONCEBYTES;

// Wipes the key when it goes out of scope.
struct ScopedKey {
    Key bytes{};
    ~ScopedKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

std::string KeyFilePath() { return GetUserConfigFolder().ToUtf8() + "/" + DATA_PROTECTION_KEY_FILE_NAME; }

bool ReadAll(int fd, unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t n = read(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// A key file is trusted only when it is a regular file of this user that no one else can read or
// write, of exactly the key's size.
bool ReadKeyFile(const std::string& path, Key& key) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0077) == 0 &&
              st.st_size == off_t(key.size()) && ReadAll(fd, key.data(), key.size());
    close(fd);
    return ok;
}

// Writes a new key to a private temporary file and links it into place, so that a reader never
// sees a partial key; when another process got there first, its key wins.
bool CreateKeyFile(const std::string& path, Key& key) {
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    randombytes_buf(key.data(), key.size());
    bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, key.data(), key.size()) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    bool linked = written && link(temp.c_str(), path.c_str()) == 0;
    const bool lost = written && !linked && errno == EEXIST;
    unlink(temp.c_str());
    return linked || (lost && ReadKeyFile(path, key));
}

bool GetKey(Key& key, bool create) {
    if (sodium_init() < 0) return false;
    const std::string path = KeyFilePath();
    if (ReadKeyFile(path, key)) return true;
    struct stat st;
    return create && lstat(path.c_str(), &st) != 0 && errno == ENOENT && CreateKeyFile(path, key);
}
}  // namespace

BOOL CryptProtectData(const std::vector<BYTE>& plain, std::vector<BYTE>& protectedData) {
    ScopedKey key;
    if (!GetKey(key.bytes, true)) return FALSE;
    std::vector<BYTE> out(kHeaderSize + crypto_secretbox_MACBYTES + plain.size());
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    unsigned char* nonce = out.data() + sizeof kMagic;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    if (crypto_secretbox_easy(out.data() + kHeaderSize, plain.data(), plain.size(), nonce, key.bytes.data()) != 0) {
        return FALSE;
    }
    protectedData = std::move(out);
    return TRUE;
}

BOOL CryptUnprotectData(const std::vector<BYTE>& protectedData, std::vector<BYTE>& plain) {
    if (protectedData.size() < kHeaderSize + crypto_secretbox_MACBYTES ||
        std::memcmp(protectedData.data(), kMagic, sizeof kMagic) != 0) {
        return FALSE;
    }
    ScopedKey key;
    if (!GetKey(key.bytes, false)) return FALSE;
    const unsigned char* nonce = protectedData.data() + sizeof kMagic;
    const size_t sealedSize = protectedData.size() - kHeaderSize;
    std::vector<BYTE> out(sealedSize - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(out.data(), protectedData.data() + kHeaderSize, sealedSize, nonce,
                                   key.bytes.data()) != 0) {
        return FALSE;
    }
    plain = std::move(out);
    return TRUE;
}
