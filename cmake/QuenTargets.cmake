# Settings every target of the project's own code shares.

if(QUEN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QUEN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QUEN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUEN_SANITIZE must be empty, address or thread")
endif()

# Warnings are errors on our own code; third-party headers come in as system includes.
function(quen_project_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
endfunction()

# A GoogleTest executable registered with CTest. LABELS lets CI pick the threaded ones
# for the ThreadSanitizer run. Every test program runs in folders of its own (home, settings,
# runtime, temporary, registry), never in those of whoever runs it.
function(quen_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/tsan_suppressions.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/isolated_environment.cpp)
  # The build tree's machine registry, which the isolated registry starts from.
  target_compile_definitions(${name} PRIVATE
    QUEN_TEST_MACHINE_HIVE="${CMAKE_BINARY_DIR}/etc/quen-wave-editor/machine-registry.db")
  quen_project_target(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # An empty LABELS value would swallow the next property name: set it only when given.
  set(properties TIMEOUT 120)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()
