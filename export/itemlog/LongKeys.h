// Keys longer than the item database keeps: a key of more than 255 characters is stored as its
// first characters, "#" and the SHA-256 digest of the whole key, 255 characters in all. Keys that
// share a long beginning (long paths below one folder) therefore stay apart, and one key always
// gives the same stored form.
#pragma once
#include "CString.h"

constexpr int MAX_KEY_LENGTH = 255;

// The key unchanged when it is at most MAX_KEY_LENGTH characters long, else its stored form.
CString ShortenLongKey(const CString& key);
