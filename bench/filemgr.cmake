# Decoding throughput of the audio file plug-in manager (AudioPluginMgr.so) for WAV and
# FLAC, beside `sox FILE -t raw /dev/null` on the same files in the same run.
if(TARGET AudioPluginMgr)
  add_executable(bench_filemgr_decode ${CMAKE_CURRENT_LIST_DIR}/filemgr_decode.cpp)
  quen_project_target(bench_filemgr_decode)
  target_link_libraries(bench_filemgr_decode PRIVATE quen-platform benchmark::benchmark)
  target_compile_definitions(bench_filemgr_decode PRIVATE FILEMGR_LIBRARY="$<TARGET_FILE:AudioPluginMgr>")
  add_dependencies(bench_filemgr_decode AudioPluginMgr)
endif()
