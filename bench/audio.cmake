# Benchmarks of the audio folder. Each prints its time beside a baseline
# measured in the same run; none asserts on time.
foreach(bench audio_peaks audio_store audio_converter)
  add_executable(bench_${bench} ${CMAKE_CURRENT_LIST_DIR}/${bench}.cpp)
  quen_project_target(bench_${bench})
  target_link_libraries(bench_${bench} PRIVATE editor_audio quen-platform)
endforeach()

# Sources opened through the audio file plug-in manager: OpenFile with its peak build beside
# `cat`, and sequential sample reads as a multiple of real time.
if(TARGET AudioPluginMgr)
  add_executable(bench_audio_sources ${CMAKE_CURRENT_LIST_DIR}/audio_sources.cpp)
  quen_project_target(bench_audio_sources)
  target_link_libraries(bench_audio_sources PRIVATE editor_audio quen-platform)
  target_compile_definitions(bench_audio_sources PRIVATE FILEMGR_LIBRARY="$<TARGET_FILE:AudioPluginMgr>")
  add_dependencies(bench_audio_sources AudioPluginMgr)
endif()
