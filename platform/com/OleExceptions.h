// The two failures an automation call raises: an OLE failure with a status code, and a dispatch
// failure carrying the object's own description. They are thrown by value and caught by
// reference; `GetErrorMessage` copies the message into a caller's buffer like the MFC classes do.
#pragma once
#include "CString.h"
#include "WinTypes.h"

using SCODE = int32_t;

class CException {
public:
    virtual ~CException() = default;
    // Copies at most maxChars - 1 characters and a terminator; FALSE when there is no message.
    virtual BOOL GetErrorMessage(char16_t* buffer, UINT maxChars) const = 0;

protected:
    static BOOL CopyMessage(const CString& message, char16_t* buffer, UINT maxChars);
};

class COleException : public CException {
public:
    explicit COleException(SCODE sc = S_OK) : m_sc(sc) {}
    // The system's message for the status code ("" when it has none).
    BOOL GetErrorMessage(char16_t* buffer, UINT maxChars) const override;

    SCODE m_sc;
};

class COleDispatchException : public CException {
public:
    COleDispatchException(const CString& description, SCODE sc, const CString& source = CString())
        : m_strDescription(description), m_strSource(source), m_scError(sc) {}
    BOOL GetErrorMessage(char16_t* buffer, UINT maxChars) const override;

    WORD m_wCode = 0;
    CString m_strDescription;
    CString m_strSource;
    SCODE m_scError;
};
