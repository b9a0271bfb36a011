#include "OleExceptions.h"

#include "SystemError.h"

BOOL CException::CopyMessage(const CString& message, char16_t* buffer, UINT maxChars) {
    if (!buffer || maxChars == 0) return FALSE;
    UINT n = std::min<UINT>(UINT(message.GetLength()), maxChars - 1);
    for (UINT i = 0; i < n; ++i) buffer[i] = message[int(i)];
    buffer[n] = 0;
    return message.IsEmpty() ? FALSE : TRUE;
}

BOOL COleException::GetErrorMessage(char16_t* buffer, UINT maxChars) const {
    return CopyMessage(FormatSystemMessage(DWORD(m_sc)), buffer, maxChars);
}

BOOL COleDispatchException::GetErrorMessage(char16_t* buffer, UINT maxChars) const {
    return CopyMessage(m_strDescription, buffer, maxChars);
}
