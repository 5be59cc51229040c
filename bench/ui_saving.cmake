# Saving a one-hour document as WAV and FLAC, beside cp and flac -5 of the same audio.
if(TARGET AudioPluginMgr)
  add_executable(bench_ui_saving ${CMAKE_CURRENT_LIST_DIR}/ui_saving.cpp)
  quen_project_target(bench_ui_saving)
  target_link_libraries(bench_ui_saving PRIVATE editor_audio_edit editor_audio editor_processing editor_settings
    editor_resources quen-platform)
  target_compile_definitions(bench_ui_saving PRIVATE FILEMGR_LIBRARY="$<TARGET_FILE:AudioPluginMgr>")
  add_dependencies(bench_ui_saving AudioPluginMgr)
endif()
