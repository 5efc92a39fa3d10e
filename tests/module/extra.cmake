# Checks through the built VST3 module, loaded by a host of its own. Its sources live in host/ so
# that the per-folder test executable is not made from them.
file(GLOB module_host_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/host/*.cpp)
vk_add_plugin_host(tests_module)
target_sources(tests_module PRIVATE ${module_host_sources})
target_link_libraries(tests_module PRIVATE GTest::gtest ${CMAKE_DL_LIBS})

# The host's operator new and delete (and pthread_mutex_lock) are exported, so that the module
# loaded at run time binds its imported ones to them and its calls are counted. Only these
# symbols: exporting everything would let the module's JUCE bind to the host's.
target_link_options(tests_module PRIVATE
    "LINKER:--export-dynamic-symbol=_Znw*"
    "LINKER:--export-dynamic-symbol=_Zna*"
    "LINKER:--export-dynamic-symbol=_Zdl*"
    "LINKER:--export-dynamic-symbol=_Zda*"
    "LINKER:--export-dynamic-symbol=pthread_mutex_lock")

gtest_discover_tests(tests_module DISCOVERY_TIMEOUT 120 PROPERTIES LABELS module)
