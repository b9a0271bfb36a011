# The export run: its shared run state and progress model, also run under ThreadSanitizer.
add_executable(export_run_state_tests ${CMAKE_CURRENT_LIST_DIR}/ExportRunStateTest.cpp)
target_link_libraries(export_run_state_tests PRIVATE export_run GTest::gtest_main)
gtest_discover_tests(export_run_state_tests PROPERTIES LABELS threads DISCOVERY_MODE PRE_TEST)
