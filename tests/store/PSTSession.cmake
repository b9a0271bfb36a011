# A scripted stand-in for the automation library, shared with the export tests.
add_library(test_fake_rdo STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeRdo.cpp)
target_include_directories(test_fake_rdo PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(test_fake_rdo PUBLIC platform_com)

add_executable(store_pstsession_tests ${CMAKE_CURRENT_LIST_DIR}/PSTSessionTest.cpp)
target_link_libraries(store_pstsession_tests PRIVATE store_pstsession test_fake_rdo GTest::gtest_main)
gtest_discover_tests(store_pstsession_tests DISCOVERY_MODE PRE_TEST)

add_executable(store_pstsession_thread_tests ${CMAKE_CURRENT_LIST_DIR}/PSTSessionThreadTest.cpp)
target_link_libraries(store_pstsession_thread_tests PRIVATE store_pstsession test_fake_rdo GTest::gtest_main)
gtest_discover_tests(store_pstsession_thread_tests PROPERTIES LABELS threads DISCOVERY_MODE PRE_TEST)

# Over the real automation library and PST engine, with corpus messages.
if(TARGET mapi_automation)
  add_executable(store_pstsession_library_tests ${CMAKE_CURRENT_LIST_DIR}/PSTSessionLibraryTest.cpp)
  target_link_libraries(store_pstsession_library_tests PRIVATE store_pstsession mapi_automation GTest::gtest_main)
  target_compile_definitions(store_pstsession_library_tests PRIVATE DP_CORPUS_DIR="${DP_CORPUS_DIR}")
  gtest_discover_tests(store_pstsession_library_tests DISCOVERY_MODE PRE_TEST)

  # Previews and scans on one scratch session at once, also run under ThreadSanitizer.
  add_executable(store_pstsession_library_thread_tests ${CMAKE_CURRENT_LIST_DIR}/PSTSessionLibraryThreadTest.cpp)
  target_link_libraries(store_pstsession_library_thread_tests PRIVATE store_pstsession mapi_automation
                        GTest::gtest_main)
  target_compile_definitions(store_pstsession_library_thread_tests PRIVATE DP_CORPUS_DIR="${DP_CORPUS_DIR}")
  gtest_discover_tests(store_pstsession_library_thread_tests PROPERTIES LABELS threads DISCOVERY_MODE PRE_TEST)
endif()
