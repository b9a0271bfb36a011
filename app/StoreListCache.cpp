#include "StoreListCache.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "ArchiveFormat.h"
#include "FileHelpers.h"
#include "FileSystem.h"
#include "SpecialFolders.h"

namespace {
constexpr char16_t kInterleaveWith[] = u"ProfileAL";
constexpr char16_t kExtension[] = u".dat";
constexpr size_t kExtensionLength = std::size(kExtension) - 1;  // ASCII: as many UTF-8 bytes
constexpr size_t kMaxFileNameBytes = 255;  // NAME_MAX of Linux file systems, in UTF-8 bytes
constexpr size_t kDigestBytes = 16;

bool IsHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }

// A profile name may hold anything; the file name must stay one plain name of the folder.
CString WithoutControlCharacters(CString name) {
  for (int i = 0; i < name.GetLength(); ++i)
    if (name[i] < 0x20 || name[i] == 0x7F) name.SetAt(i, u'_');
  return name;
}

// The longest beginning of `name` whose UTF-8 form fits into `bytes`, not ending inside a
// surrogate pair.
CString PrefixWithin(const CString& name, size_t bytes) {
  size_t used = 0;
  int length = 0;
  while (length < name.GetLength()) {
    const int units = IsHighSurrogate(name[length]) && length + 1 < name.GetLength() ? 2 : 1;
    used += Utf16ToUtf8(name.str().substr(size_t(length), size_t(units))).size();
    if (used > bytes) break;
    length += units;
  }
  return name.Left(length);
}

// Names too long for the file system keep their beginning and a digest of the whole name, so
// that long profile names sharing a beginning keep files of their own.
CString FitFileName(const CString& name) {
  const std::string utf8 = name.ToUtf8();
  if (utf8.size() + kExtensionLength <= kMaxFileNameBytes) return name;
  static const int sodiumReady = sodium_init();
  (void)sodiumReady;
  unsigned char digest[kDigestBytes];
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  crypto_generichash(digest, sizeof digest, bytes, utf8.size(), nullptr, 0);
  char hex[2 * kDigestBytes + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  const size_t prefixBytes = kMaxFileNameBytes - kExtensionLength - 1 - 2 * kDigestBytes;
  return PrefixWithin(name, prefixBytes) + u"#" + CString(hex);
}
}  // namespace

CString InterleaveText(const CString& first, const CString& second) {
  const bool swap = first.GetLength() < second.GetLength();
  const CString& a = swap ? second : first;
  const CString& b = swap ? first : second;
  CString result;
  if (b.IsEmpty()) return result;
  for (int i = 0, j = 0; i < a.GetLength(); ++i, j = (j + 1) % b.GetLength()) {
    result += a[i];
    result += b[j];
  }
  return result;
}

CString StoreListCachePath(const CString& cacheKey) {
  if (cacheKey.IsEmpty()) return CString();
  const CString dataFolder = GetUserDataFolder();
  if (dataFolder.IsEmpty()) return CString();
  const CString folder = EnsureSubFolder(dataFolder, u"StoreList");
  if (folder.IsEmpty()) return CString();
  const CString name =
      FitFileName(WithoutControlCharacters(SanitizeFileName(InterleaveText(cacheKey, kInterleaveWith))));
  return folder + PATH_SEPARATOR + name + kExtension;
}

std::vector<CString> ReadStoreListCache(const CString& path) {
  std::vector<CString> names;
  if (path.IsEmpty() || !PathExists(path)) return names;
  CArchiveReader reader(path);
  int32_t count = 0;
  if (!reader.IsOpen() || !reader.ReadInt32(count)) return names;
  if (uint32_t(count) <= 1) return names;
  // The count is not trusted: reading ends where the file does.
  for (uint32_t i = 0; i < uint32_t(count); ++i) {
    CString name;
    if (!reader.ReadString(name)) break;
    names.push_back(name);
  }
  return names;
}

void WriteStoreListCache(const CString& path, const std::vector<CString>& names) {
  if (path.IsEmpty()) return;
  CArchiveWriter writer;
  writer.WriteInt32(int32_t(uint32_t(names.size())));
  for (const CString& name : names) writer.WriteString(name);
  const int fd = open(path.ToUtf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    return;
  }
  const std::vector<uint8_t>& bytes = writer.GetBytes();
  std::fwrite(bytes.data(), 1, bytes.size(), file);  // a short file: the reader keeps what it has
  std::fclose(file);
}
