// The serialised form of the record files: texts as UTF-16 with a length prefix (and, when read,
// also the older 8-bit form), numbers little-endian.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "CString.h"

class CArchiveWriter {
public:
    // FF FE FF, the length in UTF-16 code units (1, 3 or 7 bytes), the code units in UTF-16LE.
    void WriteString(const CString& text);
    void WriteInt64(int64_t value) { WriteLittleEndian(uint64_t(value), 8); }
    void WriteInt32(int32_t value) { WriteLittleEndian(uint32_t(value), 4); }
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

private:
    void WriteLittleEndian(uint64_t value, int size);
    std::vector<uint8_t> m_bytes;
};

// Reads a file through a 4096-byte buffer. A read fails, and leaves its value untouched, when the
// file ends before the value does; a length is never trusted beyond what the file still holds.
class CArchiveReader {
public:
    explicit CArchiveReader(const CString& path);  // opens the file; see IsOpen
    ~CArchiveReader();
    CArchiveReader(const CArchiveReader&) = delete;
    CArchiveReader& operator=(const CArchiveReader&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    bool ReadString(CString& text);
    bool ReadInt64(int64_t& value);
    bool ReadInt32(int32_t& value);

private:
    bool ReadLittleEndian(uint64_t& value, int size);
    template <typename Signed>
    bool ReadSigned(Signed& value);  // a two's complement value of sizeof(Signed) bytes
    bool ReadLength(uint32_t& length, bool& wide);
    bool ReadBytes(void* data, size_t size);

    std::FILE* m_file;
    char m_buffer[4096];
    int64_t m_remaining;
};
