// Report updates from the export thread, made under the report lock.
#pragma once
#include <mutex>

#include "CString.h"

// The run's lock around report updates.
std::mutex& RunReportLock();

void CountExportedItemLocked(const CString& path);
void CountFilteredItemLocked(const CString& path);
void CountFailedItemLocked(const CString& path, const CString& errorText);
