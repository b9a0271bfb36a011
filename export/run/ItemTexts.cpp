/*
 * Derives log keys and converts folder separators, working on copies of the caller's text.
 */
#include "ItemTexts.h"

#include "TargetFolderContext.h"

ST_ITEM_LOG_KEYS GetItemLogKeys(const ST_MSG_ITEM_SUMMARY& summary) { return {CString(), summary.strFilePath}; }

CString GetDisplayHierarchy(const CString& hierarchy) {
    CString display = hierarchy;
    display.Replace(FOLDER_PATH_SEPARATOR, u"\\");
    return display;
}

// "A\B" becomes A, separator, B, separator; the last one closes the deepest level.
CString GetStoreFolderPath(const CString& hierarchy) {
    CString path = hierarchy;
    path.Replace(u"\\", FOLDER_PATH_SEPARATOR);
    return path + FOLDER_PATH_SEPARATOR;
}
