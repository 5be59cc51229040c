# The gauge controls: repainting a meter and a knob at 1x and 2x scale beside filling the
# same rectangle, and feeding a meter 40 levels a second beside a progress bar.
add_executable(bench_controls_paint ${CMAKE_CURRENT_LIST_DIR}/bench_controls_paint.cpp)
quen_project_target(bench_controls_paint)
target_link_libraries(bench_controls_paint PRIVATE quen-platform)
