// The calling form of the item database library, shared by the library and the program that
// loads it at run time. Every argument is a NUL-terminated UTF-16 text that the library only reads
// during the call (it copies what it keeps); every result is 1 (true) or 0 (false).
#pragma once

extern "C" {
// Opens the database file at `path`, creating it when missing, and makes `key` address it. Every
// database opened this way has the table ItemLog (Subject TEXT, EID TEXT). `user` and `password`
// are not used; callers pass empty texts.
typedef int (*PFN_CreateDataBase)(const char16_t* path, const char16_t* user, const char16_t* password,
                                  const char16_t* key);
// Creates the table `table` with the text columns Subject and EID, when it is missing.
typedef int (*PFN_CreateTable)(const char16_t* table, const char16_t* key);
// True when the one read-only statement `sql` yields a row.
typedef int (*PFN_IsRowFound)(const char16_t* sql, const char16_t* key);
// Runs the one statement `sql` (an INSERT of one row or of a VALUES list) in one transaction.
// Calls on one key from many threads are run one after the other.
typedef int (*PFN_InsertRow)(const char16_t* sql, const char16_t* key);
// Runs the statements of `sql`, separated by ";", in one transaction: all of them or none.
typedef int (*PFN_InsertMultiRow)(const char16_t* sql, const char16_t* key);
// True when `key` addresses an open database that answers.
typedef int (*PFN_CheckDatabaseConnection)(const char16_t* key);
// True when the last statement run under `key` failed.
typedef int (*PFN_GetPSTError)(const char16_t* key);
// Closes the database of `key`; false when the key addresses none.
typedef int (*PFN_DisconnectDataBase)(const char16_t* key);
// Closes every database; the call before the library is released.
typedef int (*PFN_DisConnectAllDatabase)();
}

// The file name of the library, in the program's folder.
inline constexpr char16_t ITEM_DB_LIBRARY_FILE_NAME[] = u"DrevikDBManagement.so";
