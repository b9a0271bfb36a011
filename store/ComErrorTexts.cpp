#include "ComErrorTexts.h"

#include <mutex>

namespace {
constexpr UINT kErrorBufferSize = 500;  // 499 characters and the terminator
const char16_t kDefaultSupportAddress[] = u"support@drevik.example";

std::mutex g_supportLock;
CString g_supportAddress(kDefaultSupportAddress);

CString MessageOf(const CException* failure) {
    if (!failure) return CString();
    char16_t buffer[kErrorBufferSize] = {0};
    failure->GetErrorMessage(buffer, kErrorBufferSize);
    return CString(buffer);
}
}  // namespace

CString GetSupportEmailAddress() {
    std::lock_guard<std::mutex> guard(g_supportLock);
    return g_supportAddress;
}

void SetSupportEmailAddress(const CString& address) {
    std::lock_guard<std::mutex> guard(g_supportLock);
    g_supportAddress = address.IsEmpty() ? CString(kDefaultSupportAddress) : address;
}

CString GetOleExceptionText(const COleException* failure) { return MessageOf(failure); }

CString GetDispatchExceptionText(const COleDispatchException* failure) { return MessageOf(failure); }

CString GetCreateDispatchErrorText(const COleException* failure) {
    CString text = MessageOf(failure);
    text.Remove(u'\n');
    text.Remove(u'\r');
    text.TrimRight(u'.');
    text += u".\n\r\n\rSeems like Outlook is not installed in your system before installing Drevik Software.";
    text += u"\n\rPlease install any version of Outlook 32 or 64 bit.";
    text += u"\n\r\n\rIn case if Outlook is installed after Drevik Software installation, please reinstall Drevik "
            u"Software.";
    text += u"\n\rIn case if you still face any problem, please contact " + GetSupportEmailAddress() + u".";
    return text;
}

void SafeReleaseDispatch(COleDispatchDriver& handle) {
    if (handle.IsEmpty()) return;
    try {
        handle.ReleaseDispatch();
    } catch (COleDispatchException& failure) {
        GetDispatchExceptionText(&failure);
    } catch (...) {
    }
    handle.m_lpDispatch = nullptr;
}
