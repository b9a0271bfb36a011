# The folder a store is written into: folder walks, item import and the duplicate pre-scan.
add_library(store_targetfolder STATIC ${CMAKE_CURRENT_LIST_DIR}/TargetFolderContext.cpp)
target_include_directories(store_targetfolder PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(store_targetfolder PUBLIC store_rdo store_common export_duplicates platform_thread)
