// The texts this library gives when the automation session object cannot be created.
#pragma once
#include "OleExceptions.h"

namespace brintel {

// Brintel's answer: `message` (the failure's own text) without line breaks and final dots, then
// ". Please verify Outlook installed or not" and the advice sentences.
CString GetLibraryCheckFailureText(const CString& message);
// The session open's text: the failure's message without line breaks and final dots, ". " and the
// advice sentences.
CString GetSessionCreationFailureText(const COleException& failure);
// The failure's message as it fits a buffer of `bufferSize` characters with its terminator.
CString GetOleFailureMessage(const COleException& failure, UINT bufferSize);

}  // namespace brintel
