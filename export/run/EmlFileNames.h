// File names for the .eml files of one output folder: the item's subject as a file name, cut at a
// character boundary so that name, counter and extension fit the 255 bytes a file name may take,
// and made unique with a counter ("Subject", "Subject1", ...). The next counter of every name is
// remembered, so a folder of items that all have one subject costs one look per item, not one
// per item already written.
#pragma once
#include <string>
#include <unordered_map>

#include "CString.h"

// The longest file name, in bytes of UTF-8.
constexpr size_t MAX_FILE_NAME_BYTES = 255;

class CEmlFileNames {
public:
    // Starts over in another folder.
    void SetFolder(const CString& folder);
    // The path of a file that does not exist yet in the folder; "" without a folder.
    CString NextPath(const CString& subject, const CString& extension);

private:
    CString m_strFolder;
    std::unordered_map<std::u16string, int> m_nextCounter;  // by cleaned name: the first counter to try
};

// The longest start of the text whose UTF-8 takes at most `bytes` bytes, never splitting a
// character (a surrogate pair stays whole).
CString CutToUtf8Bytes(const CString& text, size_t bytes);
