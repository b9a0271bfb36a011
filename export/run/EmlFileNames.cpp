/*
 * Turns a subject into a free path in one folder by cutting the cleaned name to the room left and
 * raising a counter until no such file exists. SetFolder must come first; it forgets the counters,
 * which hold for one folder only.
 */
#include "EmlFileNames.h"

#include "FileHelpers.h"
#include "FileSystem.h"

namespace {
size_t Utf8Length(char16_t unit) {
    if (unit < 0x80) return 1;
    if (unit < 0x800) return 2;
    return 3;  // a lone surrogate is written as U+FFFD, three bytes
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
}  // namespace

// With 5 bytes for a one-byte, a two-byte and a four-byte character, the running sums are 1, 3 and
// 7, so the cut falls after the second.
CString CutToUtf8Bytes(const CString& text, size_t bytes) {
    const std::u16string& units = text.str();
    size_t used = 0, end = 0;
    while (end < units.size()) {
        size_t length = 1, size = Utf8Length(units[end]);
        if (IsHighSurrogate(units[end]) && end + 1 < units.size() && IsLowSurrogate(units[end + 1])) {
            length = 2;
            size = 4;
        }
        if (used + size > bytes) break;
        used += size;
        end += length;
    }
    return CString(std::u16string(units, 0, end));
}

void CEmlFileNames::SetFolder(const CString& folder) {
    m_strFolder = folder;
    m_nextCounter.clear();
}

CString CEmlFileNames::NextPath(const CString& subject, const CString& extension) {
    if (m_strFolder.IsEmpty()) return CString();
    CString name = SanitizeFolderName(subject);
    if (name.IsEmpty()) name = u"Unknown";
    int& counter = m_nextCounter[name.str()];
    for (;; ++counter) {
        CString suffix;
        if (counter > 0) suffix.Format(u"%d", counter);
        suffix += extension;
        // The room shrinks as the counter grows: with ".eml" it is 251 bytes for the first file
        // and 249 once the counter reaches 10.
        const size_t room = MAX_FILE_NAME_BYTES - suffix.ToUtf8().size();
        CString base = CutToUtf8Bytes(name, room);
        // A cut may leave blanks or dots at the end, which file names do not keep.
        base.TrimRight(u" .");
        if (base.IsEmpty()) base = u"Unknown";
        CString path = m_strFolder + PATH_SEPARATOR + base + suffix;
        // Needed even for a name not met before: two long names may differ only past the cut, and
        // the folder may already hold files.
        if (!PathExists(path)) {
            ++counter;
            return path;
        }
    }
}
