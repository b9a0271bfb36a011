# Message summaries, folder walks and the folder search, over the scripted automation stand-in.
add_executable(export_scan_tests
  ${CMAKE_CURRENT_LIST_DIR}/MsgSummaryReaderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderScanTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderSearchTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExportReportTest.cpp)
target_include_directories(export_scan_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(export_scan_tests PRIVATE export_scan export_report export_folderinfo test_fake_rdo
                      GTest::gtest_main)
gtest_discover_tests(export_scan_tests DISCOVERY_MODE PRE_TEST)

# The export walk across threads, also run under ThreadSanitizer.
add_executable(export_scan_thread_tests ${CMAKE_CURRENT_LIST_DIR}/ScanThreadTest.cpp)
target_include_directories(export_scan_thread_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(export_scan_thread_tests PRIVATE export_scan test_fake_rdo GTest::gtest_main)
gtest_discover_tests(export_scan_thread_tests PROPERTIES LABELS threads DISCOVERY_MODE PRE_TEST)
