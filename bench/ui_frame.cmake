# The frame's menus: plug-in menus of 100 entries and the Windows menu of 20 windows.
add_executable(bench_ui_frame_menus ${CMAKE_CURRENT_LIST_DIR}/ui_frame_menus.cpp)
quen_project_target(bench_ui_frame_menus)
target_link_libraries(bench_ui_frame_menus PRIVATE editor_ui editor_plugins editor_devices editor_audio_edit
  editor_processing editor_framework editor_settings editor_resources editor_audio quen-platform)
