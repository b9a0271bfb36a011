#include "SystemError.h"

#include <cstring>
#include <map>

namespace {
thread_local DWORD t_lastError = 0;

const std::map<DWORD, const char16_t*>& WindowsTexts() {
    static const std::map<DWORD, const char16_t*> texts = {
        {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
        {DWORD(S_OK), u"The operation completed successfully."},
        {DWORD(E_FAIL), u"Unspecified error"},
        {DWORD(E_NOTIMPL), u"Not implemented"},
        {DWORD(E_NOINTERFACE), u"No such interface supported"},
        {DWORD(E_POINTER), u"Invalid pointer"},
        {DWORD(E_ABORT), u"Operation aborted"},
        {DWORD(E_UNEXPECTED), u"Catastrophic failure"},
        {DWORD(E_OUTOFMEMORY), u"Not enough memory resources are available to complete this operation."},
        {DWORD(E_INVALIDARG), u"The parameter is incorrect."},
        {DWORD(E_ACCESSDENIED), u"Access is denied."},
        {DWORD(REGDB_E_CLASSNOTREG), u"Class not registered"},
        {DWORD(CO_E_NOTINITIALIZED), u"CoInitialize has not been called."},
        {DWORD(DISP_E_UNKNOWNINTERFACE), u"Unknown interface."},
        {DWORD(DISP_E_MEMBERNOTFOUND), u"Member not found."},
        {DWORD(DISP_E_PARAMNOTFOUND), u"Parameter not found."},
        {DWORD(DISP_E_TYPEMISMATCH), u"Type mismatch."},
        {DWORD(DISP_E_UNKNOWNNAME), u"Unknown name."},
        {DWORD(DISP_E_BADVARTYPE), u"Bad variable type."},
        {DWORD(DISP_E_EXCEPTION), u"Exception occurred."},
        {DWORD(DISP_E_OVERFLOW), u"Out of present range."},
        {DWORD(DISP_E_BADINDEX), u"Invalid index."},
        {DWORD(DISP_E_BADPARAMCOUNT), u"Invalid number of parameters."},
        {DWORD(DISP_E_PARAMNOTOPTIONAL), u"Parameter not optional."},
    };
    return texts;
}
}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

CString FormatSystemMessage(DWORD code) {
    auto it = WindowsTexts().find(code);
    if (it != WindowsTexts().end()) return CString(it->second) + u"\r\n";
    if (code == 0 || code >= 0x10000) return CString();
    char buffer[256];
    // The GNU strerror_r returns its text, which may or may not be the buffer.
    const char* text = strerror_r(int(code), buffer, sizeof buffer);
    if (!text || std::strncmp(text, "Unknown error", 13) == 0) return CString();
    return CString(text) + u"\r\n";
}
