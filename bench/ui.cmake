# Painting the wave view: a 1600 x 600 view of a one-minute and of a ten-hour stereo
# document, at "show all" and three zoom levels, in the headless window system. With a
# sound file and a folder it also writes pictures of that file's view (show all, zoomed to
# samples, a selection) for a look by eye.
add_executable(bench_ui_paint ${CMAKE_CURRENT_LIST_DIR}/ui_paint.cpp)
quen_project_target(bench_ui_paint)
target_link_libraries(bench_ui_paint PRIVATE editor_ui editor_plugins editor_devices editor_audio_edit editor_processing editor_framework editor_settings editor_resources
  editor_audio quen-platform)
if(TARGET AudioPluginMgr)
  target_compile_definitions(bench_ui_paint PRIVATE FILEMGR_LIBRARY="$<TARGET_FILE:AudioPluginMgr>")
  add_dependencies(bench_ui_paint AudioPluginMgr)
endif()

# The edit history: undo and redo on 10,000 pieces, and cut, paste and undo over 10 hours
# beside 1 minute.
add_executable(bench_ui_history ${CMAKE_CURRENT_LIST_DIR}/ui_history.cpp)
quen_project_target(bench_ui_history)
target_link_libraries(bench_ui_history PRIVATE editor_ui editor_plugins editor_devices editor_audio_edit editor_processing
  editor_framework editor_settings editor_resources editor_audio quen-platform)
