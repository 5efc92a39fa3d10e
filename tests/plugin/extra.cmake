# These tests drive the built VST3 bundle through the offline host, as a user's host would.
target_compile_definitions(${VK_TEST_TARGET} PRIVATE VK_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
if(VK_BUILD_TOOLS)
    add_dependencies(${VK_TEST_TARGET} vk-render VexluneKeldrin_VST3)
    target_compile_definitions(${VK_TEST_TARGET} PRIVATE
        VK_RENDER_TOOL="$<TARGET_FILE:vk-render>"
        VK_BUNDLE="${CMAKE_BINARY_DIR}/VexluneKeldrin_artefacts/${CMAKE_BUILD_TYPE}/VST3/Vexlune Keldrin.vst3")
endif()
