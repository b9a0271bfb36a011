// Base64 text (the standard alphabet, with padding) for protected data kept in text fields.
#pragma once
#include <vector>

#include "CString.h"
#include "WinTypes.h"

CString EncodeBase64(const std::vector<BYTE>& data);
// FALSE when the text is not Base64.
BOOL DecodeBase64(const CString& text, std::vector<BYTE>& data);
