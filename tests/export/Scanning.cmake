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

# Real .msg files through the automation library: corpus messages, and messages written with the
# .msg test writer for what the corpus lacks.
set(scan_msg_writer ${CMAKE_SOURCE_DIR}/tests/mapi/msg/MsgWriter.cpp)
if(TARGET mapi_automation AND EXISTS ${scan_msg_writer})
  pkg_check_modules(SCAN_TEST_GSF REQUIRED IMPORTED_TARGET libgsf-1)
  add_executable(export_scan_corpus_tests ${CMAKE_CURRENT_LIST_DIR}/ScanCorpusTest.cpp ${scan_msg_writer})
  target_include_directories(export_scan_corpus_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                             ${CMAKE_SOURCE_DIR}/tests/mapi/msg ${CMAKE_SOURCE_DIR}/tests/store)
  target_link_libraries(export_scan_corpus_tests PRIVATE export_scan mapi_automation mapi_model PkgConfig::SCAN_TEST_GSF
                        GTest::gtest_main)
  target_compile_definitions(export_scan_corpus_tests PRIVATE DP_CORPUS_DIR="${DP_CORPUS_DIR}")
  gtest_discover_tests(export_scan_corpus_tests DISCOVERY_MODE PRE_TEST)
endif()
