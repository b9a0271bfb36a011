# The item slot pool and the report lock, also run under ThreadSanitizer.
add_executable(export_slot_thread_tests ${CMAKE_CURRENT_LIST_DIR}/ItemSlotPoolTest.cpp
               ${CMAKE_CURRENT_LIST_DIR}/ReportLockTest.cpp)
target_link_libraries(export_slot_thread_tests PRIVATE export_slots export_report GTest::gtest_main)
gtest_discover_tests(export_slot_thread_tests PROPERTIES LABELS threads DISCOVERY_MODE PRE_TEST)
