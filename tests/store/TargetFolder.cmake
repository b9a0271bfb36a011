add_executable(targetfolder_rules_tests ${CMAKE_CURRENT_LIST_DIR}/TargetFolderRulesTest.cpp
               ${CMAKE_CURRENT_LIST_DIR}/TargetFolderScriptedTest.cpp)
target_link_libraries(targetfolder_rules_tests PRIVATE store_targetfolder GTest::gtest_main)
gtest_discover_tests(targetfolder_rules_tests DISCOVERY_MODE PRE_TEST)

if(TARGET mapi_automation)
  # Walks, imports and pre-scans against the automation library on real PST files, from a program
  # folder of their own.
  add_executable(targetfolder_tests ${CMAKE_CURRENT_LIST_DIR}/TargetFolderContextTest.cpp)
  set_target_properties(targetfolder_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/targetfolder-tests)
  target_compile_definitions(targetfolder_tests PRIVATE DP_CORPUS_DIR="${DP_CORPUS_DIR}")
  target_link_libraries(targetfolder_tests PRIVATE store_targetfolder mapi_automation GTest::gtest_main)
  gtest_discover_tests(targetfolder_tests DISCOVERY_MODE PRE_TEST)

  add_executable(pst_targetfolder_tests ${CMAKE_CURRENT_LIST_DIR}/PstTargetFolderTest.cpp)
  target_compile_definitions(pst_targetfolder_tests PRIVATE DP_CORPUS_DIR="${DP_CORPUS_DIR}")
  target_link_libraries(pst_targetfolder_tests PRIVATE store_pstsession mapi_automation GTest::gtest_main)
  gtest_discover_tests(pst_targetfolder_tests DISCOVERY_MODE PRE_TEST)

  add_executable(targetfolder_import_tests ${CMAKE_CURRENT_LIST_DIR}/TargetFolderImportTest.cpp)
  target_compile_definitions(targetfolder_import_tests PRIVATE DP_CORPUS_DIR="${DP_CORPUS_DIR}")
  target_link_libraries(targetfolder_import_tests PRIVATE store_targetfolder mapi_automation mapi_pst GTest::gtest_main)
  gtest_discover_tests(targetfolder_import_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS threads TIMEOUT 600)
endif()
