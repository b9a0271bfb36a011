# The session of mailbox and profile exports: logons, the choice of store and mailbox, and the
# list of Outlook profiles.
add_library(store_targetsession STATIC ${CMAKE_CURRENT_LIST_DIR}/TargetSession.cpp
            ${CMAKE_CURRENT_LIST_DIR}/TargetStoreChoice.cpp ${CMAKE_CURRENT_LIST_DIR}/ProfileList.cpp)
target_include_directories(store_targetsession PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(store_targetsession PUBLIC store_rdo store_common store_targetfolder)
