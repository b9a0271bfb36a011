// The kit's settings store, standing in for the registry: one wxFileConfig file per program,
// "<XDG config folder>/<registry key>/<program name>.ini", with one group per section. Values are
// written through at once, so nothing is lost when the program ends abruptly.
#pragma once
#include "CString.h"

// Opens (creating when needed) the store of the program under the key and makes it wx's global
// config, so that wx classes that save state (perspectives, recent files) use it too.
// False when the folder cannot be created; the store then lives in memory only.
bool SetRegistryKey(const CString& key, const CString& programName);
// The file the store is kept in; "" before SetRegistryKey.
CString GetSettingsFilePath();
// Flushes and drops the store (at program end).
void CloseSettings();

int GetProfileInt(const CString& section, const CString& entry, int defaultValue);
bool WriteProfileInt(const CString& section, const CString& entry, int value);
CString GetProfileString(const CString& section, const CString& entry, const CString& defaultValue);
bool WriteProfileString(const CString& section, const CString& entry, const CString& value);
