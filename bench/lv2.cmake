# The LV2 server: discovery from its cache against a full scan, and processing through the
# component methods against the same plug-in run directly with lilv, as ratios measured in
# the same run. Prints figures; asserts nothing.
if(TARGET quen-lv2)
  add_executable(bench_lv2 ${CMAKE_CURRENT_LIST_DIR}/lv2.cpp)
  quen_project_target(bench_lv2)
  target_link_libraries(bench_lv2 PRIVATE quen-lv2-core ${CMAKE_DL_LIBS})
  target_compile_definitions(bench_lv2 PRIVATE LV2_LIBRARY="$<TARGET_FILE:quen-lv2>")
  add_dependencies(bench_lv2 quen-lv2)
endif()
