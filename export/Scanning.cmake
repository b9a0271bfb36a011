# Folder scans: message summaries read through the PST session, the walks over folders and the
# folder search, and the grid and label interfaces they fill.
add_library(export_scan STATIC
  ${CMAKE_CURRENT_LIST_DIR}/GridControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MsgItemSummary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MsgScanContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MsgSummaryReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderScan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderSearch.cpp)
target_include_directories(export_scan PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(export_scan PUBLIC store_pstsession platform_thread platform_core)
