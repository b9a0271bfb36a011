// The one message box of the program. The desktop interface installs its dialog as the handler;
// tests install their own to answer and record. Without a handler the text goes to standard
// error and the answer is OK for information and No for questions.
#pragma once
#include <functional>

#include "CString.h"
#include "WinTypes.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

using MessageBoxHandler = std::function<int(const CString& text, const CString& caption, UINT type)>;

// Shows the box on the calling thread's behalf and waits for the answer.
int ShowMessageBox(const CString& text, const CString& caption, UINT type);
// Installs `handler` and returns the one it replaces (empty: the standard-error fallback).
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
