// The window message with which a folder scan reports each message it has read.
#pragma once
#include "WinTypes.h"

// Sent to the export driver with wParam MSG_ITEM_FOR_EXPORT and lParam the address of the scan
// context's ST_MSG_ITEM_SUMMARY; sent to an item progress window with wParam 0 and lParam 0.
constexpr UINT WM_MSG_ITEM_READ = WM_USER + 0x12;
constexpr WPARAM MSG_ITEM_FOR_EXPORT = 1060;
