// The coloured summary at the top of the "Export Status" dialog, as a list of pieces of text.
#pragma once
#include <cstdint>
#include <vector>

#include "CString.h"
#include "ExportReport.h"

struct ST_SUMMARY_PIECE {
  CString strText;
  uint32_t nColour = 0;  // 0xRRGGBB
  bool bNewLine = true;  // starts on a line of its own
};

constexpr uint32_t kSummaryRed = 0xFF0000;
constexpr uint32_t kSummaryGreen = 0x037409;
constexpr uint32_t kSummaryBlack = 0x000000;

// The completion line, the target lines, then either the run's error text or its count line.
// Without a report only the completion line. A run that completed with failed items says so in
// red instead of claiming success.
std::vector<ST_SUMMARY_PIECE> BuildStatusSummary(const ST_EXPORT_REPORT* report, bool stoppedByUser);

// True when any folder report of the run counts a failed item.
bool HasFailedItems(const ST_EXPORT_REPORT& report);
