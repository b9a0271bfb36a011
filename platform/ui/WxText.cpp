#include "WxText.h"

wxString ToWx(const CString& text) { return wxString::FromUTF8(text.ToUtf8()); }

CString FromWx(const wxString& text) { return CString(text.utf8_string()); }
