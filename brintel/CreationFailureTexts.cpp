#include "CreationFailureTexts.h"

#include <vector>

#include "ComErrorTexts.h"

namespace brintel {
namespace {
constexpr UINT kMessageBufferSize = 500;  // as the program's own failure texts use

CString WithoutBreaksAndFinalDots(CString message) {
    message.Remove(u'\n');
    message.Remove(u'\r');
    message.TrimRight(u'.');
    return message;
}

// The program's advice for a library that cannot be created, without a failure message in front:
// the sentences with their own line breaks, the first one beginning with ".".
CString AdviceSentences() { return GetCreateDispatchErrorText(nullptr); }
}  // namespace

CString GetOleFailureMessage(const COleException& failure, UINT bufferSize) {
    std::vector<char16_t> buffer(bufferSize + 1, 0);
    failure.GetErrorMessage(buffer.data(), bufferSize);
    return CString(buffer.data());
}

CString GetLibraryCheckFailureText(const CString& message) {
    return WithoutBreaksAndFinalDots(message) + u". Please verify Outlook installed or not" + AdviceSentences();
}

CString GetSessionCreationFailureText(const COleException& failure) {
    CString message = WithoutBreaksAndFinalDots(GetOleFailureMessage(failure, kMessageBufferSize));
    return message + u". " + AdviceSentences().Mid(1);
}

}  // namespace brintel
