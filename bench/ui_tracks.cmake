# Pause detection over ten hours beside one read of its peak data, and an hour saved as 20
# FLAC tracks beside the whole hour saved once.
if(TARGET AudioPluginMgr)
  add_executable(bench_ui_tracks ${CMAKE_CURRENT_LIST_DIR}/ui_tracks.cpp)
  quen_project_target(bench_ui_tracks)
  target_link_libraries(bench_ui_tracks PRIVATE editor_ui editor_plugins editor_devices editor_audio_edit
    editor_processing editor_framework editor_settings editor_resources editor_audio quen-platform)
  target_compile_definitions(bench_ui_tracks PRIVATE FILEMGR_LIBRARY="$<TARGET_FILE:AudioPluginMgr>")
  add_dependencies(bench_ui_tracks AudioPluginMgr)
endif()
