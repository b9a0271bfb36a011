#include "SingleInstance.h"

#include <wx/snglinst.h>

#include <cerrno>

#include "SpecialFolders.h"
#include "WxText.h"

CNamedMutexProbe::CNamedMutexProbe(const CString& name) : m_checker(std::make_unique<wxSingleInstanceChecker>()) {
  if (!m_checker->Create(ToWx(name), ToWx(GetUserConfigFolder()))) {
    m_lastError = EACCES;
    m_checker.reset();
    return;
  }
  if (m_checker->IsAnotherRunning()) m_lastError = ERROR_ALREADY_EXISTS;
}

CNamedMutexProbe::~CNamedMutexProbe() = default;
