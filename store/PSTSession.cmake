# The session bound to one PST file (the scratch PST and the target PST of an export).
add_library(store_pstsession STATIC ${CMAKE_CURRENT_LIST_DIR}/PSTSession.cpp)
target_include_directories(store_pstsession PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(store_pstsession PUBLIC store_rdo store_common store_targetfolder)
