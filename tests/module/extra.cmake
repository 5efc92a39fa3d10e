# Checks through the built VST3 module, loaded by a host of its own. A host builds JUCE's hosting
# code itself, so this executable does not link the plug-in's shared code; its sources live in
# host/ so that the per-folder test executable is not made from them.
file(GLOB module_host_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/host/*.cpp)
juce_add_console_app(tests_module PRODUCT_NAME "tests_module")
target_sources(tests_module PRIVATE ${module_host_sources})
target_include_directories(tests_module PRIVATE ${CMAKE_SOURCE_DIR})

target_compile_definitions(tests_module PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    VK_BUNDLE="${CMAKE_BINARY_DIR}/VexluneKeldrin_artefacts/${CMAKE_BUILD_TYPE}/VST3/Vexlune Keldrin.vst3")

target_link_libraries(tests_module PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    GTest::gtest
    ${CMAKE_DL_LIBS})

# The host's operator new and delete (and pthread_mutex_lock) are exported, so that the module
# loaded at run time binds its imported ones to them and its calls are counted. Only these
# symbols: exporting everything would let the module's JUCE bind to the host's.
target_link_options(tests_module PRIVATE
    "LINKER:--export-dynamic-symbol=_Znw*"
    "LINKER:--export-dynamic-symbol=_Zna*"
    "LINKER:--export-dynamic-symbol=_Zdl*"
    "LINKER:--export-dynamic-symbol=_Zda*"
    "LINKER:--export-dynamic-symbol=pthread_mutex_lock")

set_target_properties(tests_module PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(tests_module VexluneKeldrin_VST3)
gtest_discover_tests(tests_module DISCOVERY_TIMEOUT 120 PROPERTIES LABELS module)
