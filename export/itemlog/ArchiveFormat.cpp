/*
 * Turns record fields into bytes and back. The bytes carry no field names or types, so a reader
 * must ask for the fields in the order in which they were written. The writer only appends to a
 * vector in memory and leaves the file to its caller. The reader takes its bytes through
 * ReadBytes, which lowers m_remaining with each successful read, and checks a text's length
 * against that count.
 */
#include "ArchiveFormat.h"

#include <sys/stat.h>

#include <string>
#include <type_traits>

void CArchiveWriter::WriteLittleEndian(uint64_t value, int size) {
    for (int i = 0; i < size; ++i) m_bytes.push_back(uint8_t(value >> (8 * i)));
}

void CArchiveWriter::WriteString(const CString& text) {
    m_bytes.push_back(0xFF);
    // Low byte first, so the prefix reads FF FE FF. A text of 3 units then adds 03, one of 300
    // units adds FF 2C 01.
    WriteLittleEndian(0xFFFE, 2);
    const uint32_t length = uint32_t(text.GetLength());
    if (length < 0xFF) {
        m_bytes.push_back(uint8_t(length));
    } else if (length < 0xFFFE) {
        // A length of FFFE already takes the 32-bit form below, because as a 16-bit value it
        // doubles as the wide-text marker.
        m_bytes.push_back(0xFF);
        WriteLittleEndian(length, 2);
    } else {
        m_bytes.push_back(0xFF);
        WriteLittleEndian(0xFFFF, 2);
        WriteLittleEndian(length, 4);
    }
    for (char16_t unit : text.str()) WriteLittleEndian(unit, 2);
}

CArchiveReader::CArchiveReader(const CString& path) : m_file(std::fopen(path.ToUtf8().c_str(), "rb")), m_remaining(0) {
    // m_remaining stays 0 without an open file, so reading even one byte fails before fread sees
    // the null handle.
    if (!m_file) return;
    std::setvbuf(m_file, m_buffer, _IOFBF, sizeof m_buffer);
    struct stat st;
    if (fstat(fileno(m_file), &st) == 0) m_remaining = int64_t(st.st_size);
}

CArchiveReader::~CArchiveReader() {
    if (m_file) std::fclose(m_file);
}

bool CArchiveReader::ReadBytes(void* data, size_t size) {
    if (int64_t(size) > m_remaining || std::fread(data, 1, size, m_file) != size) return false;
    m_remaining -= int64_t(size);
    return true;
}

bool CArchiveReader::ReadLittleEndian(uint64_t& value, int size) {
    uint8_t bytes[8];
    if (!ReadBytes(bytes, size_t(size))) return false;
    value = 0;
    // Starts at the highest byte: 2C 01 gives 01, then 012C, which is 300.
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return true;
}

template <typename Signed>
bool CArchiveReader::ReadSigned(Signed& value) {
    uint64_t raw;
    if (!ReadLittleEndian(raw, int(sizeof(Signed)))) return false;
    // The cast to the unsigned type of the same width comes first, so four bytes FF become
    // 4294967295 and then -1.
    value = Signed(std::make_unsigned_t<Signed>(raw));
    return true;
}

bool CArchiveReader::ReadInt64(int64_t& value) { return ReadSigned(value); }

bool CArchiveReader::ReadInt32(int32_t& value) { return ReadSigned(value); }

// A byte below FF is the length; else a 16-bit value follows: FFFE (once, first) marks UTF-16
// text whose length follows in the same way, FFFF announces a 32-bit length, any other value is
// the length.
bool CArchiveReader::ReadLength(uint32_t& length, bool& wide) {
    wide = false;
    for (;;) {
        uint64_t value;
        if (!ReadLittleEndian(value, 1)) return false;
        if (value < 0xFF) {
            length = uint32_t(value);
            return true;
        }
        if (!ReadLittleEndian(value, 2)) return false;
        // A second FFFE is taken as the length 65534, so the loop runs at most twice.
        if (value == 0xFFFE && !wide) {
            wide = true;
            continue;
        }
        if (value < 0xFFFF) {
            length = uint32_t(value);
            return true;
        }
        if (!ReadLittleEndian(value, 4)) return false;
        length = uint32_t(value);
        return true;
    }
}

bool CArchiveReader::ReadString(CString& text) {
    uint32_t length;
    bool wide;
    if (!ReadLength(length, wide)) return false;
    const uint64_t size = uint64_t(length) * (wide ? 2 : 1);
    // Checked before the buffer is allocated: a damaged length of FFFFFFFF fails here instead of
    // asking for gigabytes.
    if (int64_t(size) > m_remaining) return false;
    std::string bytes(size, '\0');
    if (!ReadBytes(bytes.data(), bytes.size())) return false;
    if (!wide) {
        // The 8-bit form is in the system's code page, which is UTF-8 here.
        text = CString(bytes);
        return true;
    }
    std::u16string units(length, u'\0');
    for (uint32_t i = 0; i < length; ++i) {
        // The casts to uint8_t keep a byte of 80 or above from being sign-extended into the other
        // half of the unit.
        units[i] = char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    }
    text = CString(std::move(units));
    return true;
}
