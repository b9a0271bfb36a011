# Runs into mailboxes of a private Dovecot (tests/fixtures/dovecot), read back over IMAP by an
# independent client; the server that goes away or hangs during a run also under ThreadSanitizer.
if(TARGET mapi_automation AND TARGET imap_test_support)
  add_executable(mailbox_server_tests ${CMAKE_CURRENT_LIST_DIR}/MailboxServerTest.cpp)
  add_executable(mailbox_server_thread_tests ${CMAKE_CURRENT_LIST_DIR}/MailboxServerThreadTest.cpp)
  foreach(suite mailbox_server_tests mailbox_server_thread_tests)
    target_include_directories(${suite} PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/store)
    target_link_libraries(${suite} PRIVATE export_run mapi_automation mapi_pst imap_test_support GTest::gtest_main)
    target_compile_definitions(${suite} PRIVATE DP_CORPUS_DIR="${DP_CORPUS_DIR}")
  endforeach()
  gtest_discover_tests(mailbox_server_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)
  gtest_discover_tests(mailbox_server_thread_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS threads TIMEOUT 300)
endif()
