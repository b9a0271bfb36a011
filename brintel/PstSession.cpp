#include "PstSession.h"

#include <climits>

#include "AutomationProgId.h"
#include "ComErrorTexts.h"
#include "CreationFailureTexts.h"
#include "FileSystem.h"
#include "RdoCalls.h"

namespace brintel {
namespace {
constexpr int kFirstUnicodeMajorVersion = 11;
constexpr int kFormatNewUnicode = 2;
constexpr int kFormatNewAnsi = 3;
constexpr int kMajorVersionDigitsRead = 51;  // the part of the version text that is read

// Reads a number as the C run time's atoi does: leading blanks, a sign, digits up to the first
// other character; no digit gives 0. Values beyond the int range are held at its ends.
int ReadLeadingNumber(const CString& text) {
    int i = 0;
    while (i < text.GetLength() && IsSpaceChar(text[i])) ++i;
    bool negative = false;
    if (i < text.GetLength() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.GetLength() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > INT_MAX) value = INT_MAX + 1LL;
    }
    if (negative) value = -value;
    return int(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

// Runs `call`; a failure the automation library raises gives FALSE, with its text in `errorText`.
// A COM failure the library does not describe is a reason all the same: without it the caller
// would read "Success" for a session that holds no store.
template <typename Call>
BOOL CallReportingFailure(Call&& call, CString& errorText) {
    try {
        return call();
    } catch (COleDispatchException& failure) {
        errorText = GetDispatchExceptionText(&failure);
    } catch (COleException& failure) {
        errorText = GetOleExceptionText(&failure);
    } catch (...) {
    }
    return FALSE;
}
}  // namespace

int CPSTSession::GetMajorVersion() const {
    const int dot = m_strVersion.Find(u'.');
    if (dot <= 0) return 0;
    return ReadLeadingNumber(m_strVersion.Left(dot < kMajorVersionDigitsRead ? dot : kMajorVersionDigitsRead));
}

BOOL CPSTSession::OpenTempPST(const CString& path, CString& errorText) {
    m_strPstPath = path;
    if (!m_session.IsEmpty()) return TRUE;
    if (path.IsEmpty()) return FALSE;
    if (!CreateSession(errorText)) return FALSE;

    try {
        m_strVersion = RdoGetVersion(m_session);
    } catch (...) {
    }
    const bool unicode = GetMajorVersion() >= kFirstUnicodeMajorVersion;

    if (PathExists(path)) DeleteFileW(path);  // a failure to delete is ignored
    try {
        RdoSetSessionFlag30(m_session, TRUE);
    } catch (...) {
    }
    const BOOL opened = CreateStore(path, unicode, errorText);
    SetLogonOptions(0);
    return opened;
}

BOOL CPSTSession::CreateSession(CString& errorText) {
    return CallReportingFailure(
        [&] {
            COleException failure;
            if (m_session.CreateDispatch(kAutomationSessionProgId, &failure)) return TRUE;
            errorText = GetSessionCreationFailureText(failure);
            return FALSE;
        },
        errorText);
}

BOOL CPSTSession::CreateStore(const CString& path, bool unicode, CString& errorText) {
    return CallReportingFailure(
        [&] {
            m_store = RdoOpenPstStore(m_session, path,
                                      MakeVariantI4(unicode ? kFormatNewUnicode : kFormatNewAnsi),
                                      MakeVariantText(u"Temp PST"), MakeVariantText(u""), MakeVariantI4(0));
            return TRUE;
        },
        errorText);
}

void CPSTSession::SetLogonOptions(int window) {
    if (m_session.IsEmpty()) return;
    try {
        RdoSetSessionFlag2D(m_session, TRUE);
    } catch (...) {
    }
    try {
        RdoSetSessionFlag29(m_session, TRUE);
    } catch (...) {
    }
    try {
        RdoSetParentWindow(m_session, MakeVariantI4(window));
    } catch (...) {
    }
}

void CPSTSession::Close() {
    SafeReleaseDispatch(m_store);
    if (!m_session.IsEmpty()) {
        try {
            if (RdoGetLoggedOn(m_session)) RdoLogoff(m_session);
        } catch (...) {
        }
    }
    SafeReleaseDispatch(m_session);
}

}  // namespace brintel
