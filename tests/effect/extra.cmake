# The factory presets are checked against the files in the source tree.
target_compile_definitions(${VK_TEST_TARGET} PRIVATE VK_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
