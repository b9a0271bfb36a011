/*
 * Stores which PST file an export was filling and uses that to choose the file for the next
 * export. Save seals the password, lays the fields out in a fixed order and swaps the finished
 * file into place. LoadLastExportRecord reads them back in that same order, so a change to the
 * layout must be made in both. GetContinuationPstPath joins the two ends: it loads the record,
 * judges the recorded PST file by existence and size, and otherwise asks for a new name.
 */
#include "LastExportRecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "ArchiveFormat.h"
#include "Base64.h"
#include "DataProtection.h"
#include "ExportItemLog.h"
#include "FileHelpers.h"
#include "FileSystem.h"
#include "SpecialFolders.h"

namespace {
constexpr int kMaxErrorTextLength = 1000;

CString SystemErrorText(int error) { return GetSystemErrorText(DWORD(error)).Left(kMaxErrorTextLength); }

// The password field holds the password protected for the current user, as Base64 text. An
// empty password stays empty.
bool ProtectPassword(const CString& password, CString& field) {
    field.Empty();
    if (password.IsEmpty()) return true;
    std::vector<BYTE> plain;
    // Each unit goes low byte first, "A" as 41 00; UnprotectPassword joins the pairs in the same
    // order.
    for (char16_t unit : password.str()) {
        plain.push_back(BYTE(unit));
        plain.push_back(BYTE(unit >> 8));
    }
    std::vector<BYTE> sealed;
    const bool ok = CryptProtectData(plain, sealed);
    std::fill(plain.begin(), plain.end(), BYTE(0));
    if (ok) field = EncodeBase64(sealed);
    return ok;
}

// A field that cannot be unprotected is the password text itself.
CString UnprotectPassword(const CString& field) {
    std::vector<BYTE> sealed, plain;
    // Falls back when the field is not Base64, when it cannot be unsealed, or when the byte count
    // is odd and so cannot be whole UTF-16 units.
    if (!DecodeBase64(field, sealed) || !CryptUnprotectData(sealed, plain) || plain.size() % 2 != 0) return field;
    std::u16string password;
    for (size_t i = 0; i < plain.size(); i += 2) password += char16_t(plain[i] | plain[i + 1] << 8);
    std::fill(plain.begin(), plain.end(), BYTE(0));
    return CString(std::move(password));
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only a part: if 60 of 100 bytes go out, the next round starts at byte 60.
        // An interrupted call is simply repeated.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Writes a new file beside the old one and renames it into place, so that a failure or a crash
// never leaves a half-written record.
bool ReplaceFile(const CString& path, const std::vector<uint8_t>& bytes, int& error) {
    std::string temp = path.ToUtf8() + ".XXXXXX";
    // The temporary file sits in the target's own folder, because rename works only within one
    // file system. mkostemp writes the chosen name into temp, which the later calls use.
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    // The data is forced to disk before the rename; otherwise a crash could leave the final name
    // on a file whose contents never arrived.
    bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
    // Saved before close, which may overwrite errno. The first error is the one reported.
    if (!ok) error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temp.c_str(), path.ToUtf8().c_str()) != 0) {
        ok = false;
        error = errno;
    }
    // Only a failure leaves a temporary file to remove; after success its name has become the
    // final one.
    if (!ok) unlink(temp.c_str());
    return ok;
}
}  // namespace

bool ST_LAST_EXPORT_RECORD::Save(const CString& path, CString& errorText) const {
    errorText.Empty();
    CString passwordField;
    // Sealing comes before any file work, so a failure here leaves the earlier record as it was.
    if (!ProtectPassword(strPassword, passwordField)) {
        errorText = u"The password cannot be protected for the current user.";
        return false;
    }
    CArchiveWriter archive;
    archive.WriteString(strTargetFolder);
    archive.WriteString(strPstPath);
    archive.WriteString(passwordField);
    archive.WriteInt64(nSplitSize);
    // The reserved fields are written even at their defaults, because loading fails when the file
    // ends before them.
    archive.WriteString(strReserved1);
    archive.WriteString(strReserved2);
    archive.WriteInt64(nReserved3);
    archive.WriteInt32(nReserved4);
    archive.WriteInt32(nReserved5);
    int error = 0;
    if (ReplaceFile(path, archive.GetBytes(), error)) return true;
    errorText = SystemErrorText(error);
    return false;
}

bool LoadLastExportRecord(const CString& path, ST_LAST_EXPORT_RECORD& record, CString& errorText) {
    if (path.IsEmpty() || !PathExists(path)) return false;
    const CString copy =
        EnsureSubFolder(GetUserDataFolder(), u"OstrelTemp") + PATH_SEPARATOR + CreateGuidString() + u".dat";
    CopyFileW(path, copy, FALSE);
    errorText.Empty();
    bool ok = false;
    {
        // The inner block destroys the reader, and so closes the copy, before the copy is deleted
        // below.
        CArchiveReader archive(copy);
        if (!archive.IsOpen()) {
            // The constructor returns right after a failed fopen, so errno still tells why.
            errorText = SystemErrorText(errno);
        } else {
            CString passwordField;
            ok = archive.ReadString(record.strTargetFolder) && archive.ReadString(record.strPstPath) &&
                 archive.ReadString(passwordField);
            // Decoded as soon as it is read, so the password is set even when a later field is
            // missing.
            if (ok) record.strPassword = UnprotectPassword(passwordField);
            ok = ok && archive.ReadInt64(record.nSplitSize) && archive.ReadString(record.strReserved1) &&
                 archive.ReadString(record.strReserved2) && archive.ReadInt64(record.nReserved3) &&
                 archive.ReadInt32(record.nReserved4) && archive.ReadInt32(record.nReserved5);
            if (!ok) errorText = u"The record file ended before all of its fields were read.";
        }
    }
    if (PathExists(copy)) DeleteFileW(copy);
    return ok;
}

CString GetLastExportRecordPath(const CString& baseFolder, const CString& name) {
    return EnsureSubFolder(baseFolder, u"FileLog") + PATH_SEPARATOR + GetNameAsFileName(name) + u".last";
}

CString GetContinuationPstPath(const CString& targetFolder, CString& name, const CString& extension,
                               CString& password, int64_t splitSize) {
    ST_LAST_EXPORT_RECORD record;
    CString errorText;
    // The result is not needed: without a record the path stays empty and a new file is chosen
    // below.
    LoadLastExportRecord(GetLastExportRecordPath(targetFolder, name), record, errorText);
    CString candidate = record.strPstPath;
    if (!candidate.IsEmpty() && PathExists(candidate)) {
        // With split sizes 2000 now and 1000 recorded, the limit is 2000: a file of 1500 is
        // continued, one of 2000 is full. When both are 0 there is no limit and any size will do.
        const int64_t limit = splitSize > record.nSplitSize ? splitSize : record.nSplitSize;
        const int64_t size = GetFileSize64(candidate);
        // An emptied candidate fails the next test, which leads to a new file.
        if (size > 0 && limit > 0 && size >= limit) candidate.Empty();
    }
    if (!candidate.IsEmpty() && PathExists(candidate)) {
        // The existing file keeps the password it was recorded with; for a new file the caller's
        // password stays unchanged.
        password = record.strPassword;
        return candidate;
    }
    CString fileExtension = extension;
    return GetUniqueFilePath(targetFolder, name, fileExtension);
}
