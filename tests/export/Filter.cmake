# The export filter.
add_executable(export_filter_tests ${CMAKE_CURRENT_LIST_DIR}/ExportFilterTest.cpp)
target_link_libraries(export_filter_tests PRIVATE export_filter GTest::gtest_main)
gtest_discover_tests(export_filter_tests DISCOVERY_MODE PRE_TEST)
