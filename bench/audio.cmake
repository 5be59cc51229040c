# Benchmarks of the audio folder. Each prints its time beside a baseline
# measured in the same run; none asserts on time.
foreach(bench audio_peaks audio_store audio_converter)
  add_executable(bench_${bench} ${CMAKE_CURRENT_LIST_DIR}/${bench}.cpp)
  quen_project_target(bench_${bench})
  target_link_libraries(bench_${bench} PRIVATE editor_audio quen-platform)
endforeach()
