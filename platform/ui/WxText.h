// Texts across the boundary between the program's UTF-16 strings and wxWidgets. wx on Linux keeps
// wide characters of 32 bits and leaves the C locale in place, so every conversion goes through
// UTF-8 explicitly.
#pragma once
#include <wx/string.h>

#include "CString.h"

wxString ToWx(const CString& text);
CString FromWx(const wxString& text);
