# Statistics of a one-hour document (levels, clipping, loudness) beside reading its file with cat.
add_executable(bench_ui_statistics ${CMAKE_CURRENT_LIST_DIR}/ui_statistics.cpp)
quen_project_target(bench_ui_statistics)
target_link_libraries(bench_ui_statistics PRIVATE editor_ui editor_plugins editor_devices editor_audio_edit editor_processing
  editor_framework editor_settings editor_resources editor_audio quen-platform)
