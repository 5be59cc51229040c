# Playback through the virtual sound device: the CPU it costs per second of audio (a plain
# document and one with an echo piece) against rendering the same document alone, and the
# time from the play command to the first buffer the device gets.
add_executable(bench_devices_playback ${CMAKE_CURRENT_LIST_DIR}/devices_playback.cpp)
quen_project_target(bench_devices_playback)
target_link_libraries(bench_devices_playback PRIVATE editor_plugins editor_devices editor_framework editor_audio_edit editor_audio editor_processing
  editor_settings editor_resources quen-platform)
target_compile_definitions(bench_devices_playback PRIVATE EFFECTS_LIBRARY="$<TARGET_FILE:quen-effects>")
add_dependencies(bench_devices_playback quen-effects)
