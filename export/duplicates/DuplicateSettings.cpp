// The optional settings file of the duplicate checker, "DupFileName.txt" in the user's data folder:
// line 1 begins with the mode (0 or 3), line 2 with the batch size (20001 to 49999).
#include <cstdio>
#include <string>

#include "DuplicateChecker.h"
#include "FileHelpers.h"
#include "FileSystem.h"
#include "SpecialFolders.h"

namespace {
// The second line is read through a buffer of 49 characters: at most its first 48 count.
constexpr size_t kSecondLineLimit = 48;

std::string ReadLine(std::FILE* file, size_t limit) {
    std::string line;
    int ch;
    while (line.size() < limit && (ch = std::fgetc(file)) != EOF && ch != '\n') line += char(ch);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a line ended the Windows way
    return line;
}

// The decimal number the text begins with, after blanks and a sign, as the C library reads it;
// 0 when there is none. Values beyond the int range are held at its ends.
long long LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < (1LL << 40)) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}
}  // namespace

int CDuplicateChecker::ReadDuplicateSettings() {
    m_nBatchSize = DEFAULT_DUPLICATE_BATCH_SIZE;
    const CString path = GetUserDataFolder() + PATH_SEPARATOR + u"DupFileName.txt";
    if (!PathExists(path)) return -1;
    std::FILE* file = std::fopen(path.ToUtf8().c_str(), "r");
    if (!file) return -1;
    const std::string first = ReadLine(file, std::string::npos);
    const std::string second = ReadLine(file, kSecondLineLimit);
    std::fclose(file);
    if (first.empty()) return -1;
    const unsigned char lead = static_cast<unsigned char>(first[0]);
    const int mode = lead >= '0' && lead <= '9' ? lead - '0' : 0;
    if (!second.empty()) {
        const long long value = LeadingNumber(second);
        if (value >= 20001 && value <= 49999) m_nBatchSize = int(value);
    }
    return mode == 0 || mode == 3 ? mode : -1;
}
