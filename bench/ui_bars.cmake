# Repainting the main window's toolbar at 1x and 2x against filling the same rectangle; with
# a folder, pictures of a frame's bars for a look by eye (bench_ui_bars FOLDER), or the frame
# on the display (bench_ui_bars --show SECONDS).
add_executable(bench_ui_bars ${CMAKE_CURRENT_LIST_DIR}/ui_bars.cpp)
quen_project_target(bench_ui_bars)
target_link_libraries(bench_ui_bars PRIVATE editor_ui editor_plugins editor_devices editor_framework editor_settings editor_resources
  editor_audio editor_audio_edit editor_processing quen-platform)
