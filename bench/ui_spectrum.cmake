# The spectrum displays: the analyser's Analyze of one 256-frame stereo block, and one
# screen of the spectrogram and of the wavelet display over a one-minute stereo document,
# each beside the reading it does alone.
add_executable(bench_ui_spectrum ${CMAKE_CURRENT_LIST_DIR}/ui_spectrum.cpp)
quen_project_target(bench_ui_spectrum)
target_link_libraries(bench_ui_spectrum PRIVATE editor_ui editor_plugins editor_devices editor_audio_edit editor_processing
  editor_framework editor_settings editor_resources editor_audio quen-platform)
