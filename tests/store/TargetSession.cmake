# Logons, store choice and the profile list: failures and call order on the scripted library,
# and end to end on the automation library with local stores.
add_executable(targetsession_scripted_tests ${CMAKE_CURRENT_LIST_DIR}/TargetSessionScriptedTest.cpp)
target_link_libraries(targetsession_scripted_tests PRIVATE store_targetsession test_fake_rdo GTest::gtest_main)
gtest_discover_tests(targetsession_scripted_tests DISCOVERY_MODE PRE_TEST)

if(TARGET mapi_automation)
  add_executable(targetsession_tests ${CMAKE_CURRENT_LIST_DIR}/TargetSessionLibraryTest.cpp)
  target_compile_definitions(targetsession_tests PRIVATE DP_CORPUS_DIR="${DP_CORPUS_DIR}")
  target_link_libraries(targetsession_tests PRIVATE store_targetsession mapi_automation GTest::gtest_main)
  gtest_discover_tests(targetsession_tests DISCOVERY_MODE PRE_TEST)

  # Item threads sharing the session, also run under ThreadSanitizer.
  add_executable(targetsession_thread_tests ${CMAKE_CURRENT_LIST_DIR}/TargetSessionThreadTest.cpp)
  target_compile_definitions(targetsession_thread_tests PRIVATE DP_CORPUS_DIR="${DP_CORPUS_DIR}")
  target_link_libraries(targetsession_thread_tests PRIVATE store_targetsession mapi_automation GTest::gtest_main)
  gtest_discover_tests(targetsession_thread_tests PROPERTIES LABELS threads DISCOVERY_MODE PRE_TEST)
endif()
