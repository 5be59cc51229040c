# Decoding throughput of the audio file plug-in manager (AudioPluginMgr.so) for WAV and
# FLAC, beside `sox FILE -t raw /dev/null` on the same files in the same run.
if(TARGET AudioPluginMgr)
  add_executable(bench_filemgr_decode ${CMAKE_CURRENT_LIST_DIR}/filemgr_decode.cpp)
  quen_project_target(bench_filemgr_decode)
  target_link_libraries(bench_filemgr_decode PRIVATE quen-platform benchmark::benchmark)
  target_compile_definitions(bench_filemgr_decode PRIVATE FILEMGR_LIBRARY="$<TARGET_FILE:AudioPluginMgr>")
  add_dependencies(bench_filemgr_decode AudioPluginMgr)
endif()

# The cost of the chunk walk before libsndfile when a one-hour WAV is opened, against
# opening without it in the same run (the decoder core, without the registry).
if(TARGET filemgr_core)
  add_executable(bench_filemgr_structure ${CMAKE_CURRENT_LIST_DIR}/filemgr_structure.cpp)
  quen_project_target(bench_filemgr_structure)
  target_link_libraries(bench_filemgr_structure PRIVATE filemgr_core quen-platform benchmark::benchmark)
endif()
