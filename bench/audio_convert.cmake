# Converting ten minutes of 44.1 kHz stereo to 48 kHz at each quality beside sox's rate effect.
add_executable(bench_audio_convert ${CMAKE_CURRENT_LIST_DIR}/audio_convert.cpp)
quen_project_target(bench_audio_convert)
target_link_libraries(bench_audio_convert PRIVATE editor_audio_edit editor_processing editor_settings editor_resources
  editor_audio quen-platform)
