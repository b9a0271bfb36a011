// The named mutex that tells whether another instance of the program runs, over
// wxSingleInstanceChecker. Its lock file lives in the user's configuration folder, so the check
// is per user, as a session-wide mutex is.
#pragma once
#include <wx/defs.h>
#include <wx/snglinst.h>

#include <memory>

#include "CString.h"
#include "SystemError.h"
#include "WinTypes.h"

class CNamedMutexProbe {
 public:
  // Takes the name; GetLastErrorAtCreation() is ERROR_ALREADY_EXISTS when another live process
  // holds it, 0 when this process now holds it, and another code when it cannot be created.
  explicit CNamedMutexProbe(const CString& name);
  ~CNamedMutexProbe();
  CNamedMutexProbe(const CNamedMutexProbe&) = delete;
  CNamedMutexProbe& operator=(const CNamedMutexProbe&) = delete;

  DWORD GetLastErrorAtCreation() const { return m_lastError; }

 private:
  std::unique_ptr<wxSingleInstanceChecker> m_checker;
  DWORD m_lastError = 0;
};
