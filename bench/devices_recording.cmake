# Recording from the virtual input: the CPU a run costs per second of audio against reading
# the input alone, and dropped buffers over a long fast run beside busy threads.
add_executable(bench_devices_recording ${CMAKE_CURRENT_LIST_DIR}/devices_recording.cpp)
quen_project_target(bench_devices_recording)
target_link_libraries(bench_devices_recording PRIVATE editor_devices editor_framework editor_audio_edit editor_audio
  editor_processing editor_settings editor_resources quen-platform)
