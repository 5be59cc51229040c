# Processing plug-ins on a document: normalize applied to a 1-hour stereo selection of a file
# (its peak measured through the view's host object), beside reading the same file with cat
# in the same run.
if(TARGET quen-effects)
  add_executable(bench_plugins_normalize ${CMAKE_CURRENT_LIST_DIR}/plugins_normalize.cpp)
  quen_project_target(bench_plugins_normalize)
  target_link_libraries(bench_plugins_normalize PRIVATE editor_plugins editor_processing editor_audio_edit
    editor_audio editor_devices editor_framework editor_settings editor_resources quen-platform)
  target_compile_definitions(bench_plugins_normalize PRIVATE EFFECTS_LIBRARY="$<TARGET_FILE:quen-effects>")
  add_dependencies(bench_plugins_normalize quen-effects)
endif()
