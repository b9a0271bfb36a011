#include "KitSettings.h"

#include <wx/fileconf.h>

#include <filesystem>
#include <memory>

#include "SpecialFolders.h"
#include "WxText.h"

namespace {

std::unique_ptr<wxFileConfig> g_config;
CString g_filePath;

wxString KeyOf(const CString& section, const CString& entry) {
  return section.IsEmpty() ? ToWx(entry) : "/" + ToWx(section) + "/" + ToWx(entry);
}

bool Store(bool written) { return written && g_config->Flush(); }

}  // namespace

bool SetRegistryKey(const CString& key, const CString& programName) {
  CloseSettings();
  const CString folder = GetUserConfigFolder() + u"/" + key;
  std::error_code error;
  std::filesystem::create_directories(folder.ToUtf8(), error);
  const bool usable = std::filesystem::is_directory(folder.ToUtf8(), error);
  g_filePath = usable ? folder + u"/" + programName + u".ini" : CString();
  g_config = std::make_unique<wxFileConfig>(ToWx(programName), ToWx(key), ToWx(g_filePath), wxString(),
                                            usable ? wxCONFIG_USE_LOCAL_FILE : 0);
  wxConfigBase::Set(g_config.get());
  return usable;
}

CString GetSettingsFilePath() { return g_filePath; }

void CloseSettings() {
  if (!g_config) return;
  if (wxConfigBase::Get(false) == g_config.get()) wxConfigBase::Set(nullptr);
  g_config->Flush();
  g_config.reset();
  g_filePath.Empty();
}

int GetProfileInt(const CString& section, const CString& entry, int defaultValue) {
  return g_config ? int(g_config->ReadLong(KeyOf(section, entry), defaultValue)) : defaultValue;
}

bool WriteProfileInt(const CString& section, const CString& entry, int value) {
  return g_config && Store(g_config->Write(KeyOf(section, entry), long(value)));
}

CString GetProfileString(const CString& section, const CString& entry, const CString& defaultValue) {
  if (!g_config) return defaultValue;
  return FromWx(g_config->Read(KeyOf(section, entry), ToWx(defaultValue)));
}

bool WriteProfileString(const CString& section, const CString& entry, const CString& value) {
  return g_config && Store(g_config->Write(KeyOf(section, entry), ToWx(value)));
}
