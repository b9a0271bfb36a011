// The folders the program keeps its files in.
#pragma once
#include "CString.h"

// The user's private temporary folder, ending in "/": $XDG_RUNTIME_DIR when set and usable, else
// a folder of this user's own below $TMPDIR (or /tmp), created with mode 0700 and checked to be a
// real folder owned by the user, so that no other user can plant files or links in it.
// "" when no such folder can be had.
CString GetTempPathW();

// The full path of the running program (of /proc/self/exe).
CString GetModuleFileNameW();

// The per-user configuration folder ($XDG_CONFIG_HOME, else ~/.config), created when missing.
CString GetUserConfigFolder();

// The per-user folder of the files the program writes for itself (on Windows they sit beside
// the program, whose folder is read-only once installed): $XDG_DATA_HOME/Drevik Vantrel 17, or
// ~/.local/share/Drevik Vantrel 17 when XDG_DATA_HOME is not set to an absolute path. Created
// with mode 0700 when missing, with any missing parent. No trailing "/".
CString GetUserDataFolder();
inline constexpr char USER_DATA_FOLDER_NAME[] = "Drevik Vantrel 17";
