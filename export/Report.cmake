# The export report model.
add_library(export_report STATIC ${CMAKE_CURRENT_LIST_DIR}/ExportReport.cpp)
target_include_directories(export_report PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(export_report PUBLIC platform_core)
