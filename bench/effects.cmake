# Throughput of the processing plug-ins of quen-effects.wpl, as multiples of real time for
# stereo at 44.1 kHz. Prints figures; asserts nothing.
if(TARGET quen-effects)
  add_executable(bench_effects ${CMAKE_CURRENT_LIST_DIR}/effects.cpp)
  quen_project_target(bench_effects)
  target_link_libraries(bench_effects PRIVATE ${CMAKE_DL_LIBS})
  target_compile_definitions(bench_effects PRIVATE EFFECTS_LIBRARY="$<TARGET_FILE:quen-effects>")
  add_dependencies(bench_effects quen-effects)
endif()
