// Per-user data protection: data protected here can be unprotected only by the same user (the
// holder of the key), and any change to the protected bytes is detected. The key is random, made
// on first use and kept in a file that only the user can read, in the user's configuration folder.
#pragma once
#include <cstdint>
#include <vector>

#include "WinTypes.h"

// FALSE when the user's key cannot be had (or made).
BOOL CryptProtectData(const std::vector<BYTE>& plain, std::vector<BYTE>& protectedData);
// FALSE when the data was not protected with this user's key or has been changed.
BOOL CryptUnprotectData(const std::vector<BYTE>& protectedData, std::vector<BYTE>& plain);

// The key file: GetUserConfigFolder() + "/" + this name.
inline constexpr char DATA_PROTECTION_KEY_FILE_NAME[] = "drevik-parvello-protection.key";
