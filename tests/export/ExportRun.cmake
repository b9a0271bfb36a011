# The export run: its shared run state and progress model, also run under ThreadSanitizer.
add_executable(export_run_state_tests ${CMAKE_CURRENT_LIST_DIR}/ExportRunStateTest.cpp)
target_link_libraries(export_run_state_tests PRIVATE export_run GTest::gtest_main)
gtest_discover_tests(export_run_state_tests PROPERTIES LABELS threads DISCOVERY_MODE PRE_TEST)

# Runs end to end over corpus messages through the automation library.
if(TARGET mapi_automation)
  add_executable(export_run_tests ${CMAKE_CURRENT_LIST_DIR}/ExportRunTest.cpp)
  target_include_directories(export_run_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/store)
  target_link_libraries(export_run_tests PRIVATE export_run mapi_automation mapi_pst GTest::gtest_main)
  target_compile_definitions(export_run_tests PRIVATE DP_CORPUS_DIR="${DP_CORPUS_DIR}"
                             DP_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}")
  gtest_discover_tests(export_run_tests DISCOVERY_MODE PRE_TEST)

  # Stop and pause inside each window of a run, also run under ThreadSanitizer.
  add_executable(export_run_thread_tests ${CMAKE_CURRENT_LIST_DIR}/ExportRunThreadTest.cpp)
  target_include_directories(export_run_thread_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/store)
  target_link_libraries(export_run_thread_tests PRIVATE export_run mapi_automation mapi_pst GTest::gtest_main)
  target_compile_definitions(export_run_thread_tests PRIVATE DP_CORPUS_DIR="${DP_CORPUS_DIR}")
  gtest_discover_tests(export_run_thread_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS threads)
endif()

# Names of the EML files.
add_executable(export_run_name_tests ${CMAKE_CURRENT_LIST_DIR}/EmlFileNamesTest.cpp)
target_include_directories(export_run_name_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/store)
target_link_libraries(export_run_name_tests PRIVATE export_run GTest::gtest_main)
gtest_discover_tests(export_run_name_tests DISCOVERY_MODE PRE_TEST)
