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

  # The focus check of 1,000 sources' files beside 1,000 stat calls.
  add_executable(bench_audio_source_check ${CMAKE_CURRENT_LIST_DIR}/audio_source_check.cpp)
  quen_project_target(bench_audio_source_check)
  target_link_libraries(bench_audio_source_check PRIVATE editor_audio quen-platform)
  target_compile_definitions(bench_audio_source_check PRIVATE FILEMGR_LIBRARY="$<TARGET_FILE:AudioPluginMgr>")
  add_dependencies(bench_audio_source_check AudioPluginMgr)
endif()

# The document's edit state: edits on 10,000 pieces over 10 hours beside 1 minute, and
# rendering with cross-fades beside reading the source.
add_executable(bench_audio_edit ${CMAKE_CURRENT_LIST_DIR}/audio_edit.cpp)
quen_project_target(bench_audio_edit)
target_link_libraries(bench_audio_edit PRIVATE editor_audio_edit editor_audio editor_processing editor_settings
  editor_resources quen-platform)

# One store update (WriteDirectory with its syncs) for a document of 10,000 pieces with short
# histories, beside writing the same bytes plainly with one fdatasync.
add_executable(bench_audio_store_commit ${CMAKE_CURRENT_LIST_DIR}/audio_store_commit.cpp)
quen_project_target(bench_audio_store_commit)
target_link_libraries(bench_audio_store_commit PRIVATE editor_audio_edit editor_audio editor_processing editor_settings
  editor_resources quen-platform)
