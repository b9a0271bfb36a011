// The thread's last error code and the system's message text for a code, as FormatMessage gives
// them. Codes below 0x10000 are errno values (the Windows code 183, ERROR_ALREADY_EXISTS, keeps its
// Windows meaning); larger ones are the COM status codes that occur in this program.
#pragma once
#include "CString.h"
#include "WinTypes.h"

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

DWORD GetLastError();
void SetLastError(DWORD code);

// The message text ending in "\r\n", as the system keeps it; "" when the system has none.
CString FormatSystemMessage(DWORD code);
