# The record of one source folder, shared by the export and the user interface.
add_library(export_folderinfo STATIC ${CMAKE_CURRENT_LIST_DIR}/MsgItemFolderInfo.cpp)
target_include_directories(export_folderinfo PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(export_folderinfo PUBLIC platform_core)
