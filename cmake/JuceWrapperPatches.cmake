# Fixes to JUCE's plug-in wrappers that the installed JUCE may still need, applied at configure
# time to private copies in the build folder. The installed modules are never changed: each
# patched file goes into an overlay folder that is searched before the installed modules, and
# only by the wrapper target named here. A fix whose fault is gone from the installed JUCE is
# skipped, so a newer JUCE builds from its own sources.
#
# juce-7.0.5-vst3-input-map-reference.patch (JUCE 7.0.5; 7.0.6 and later have the fix):
#   the VST3 wrapper copies each input bus's channel map, a std::vector, on every process call
#   (ClientBufferMapperData::setUpInputChannels in juce_VST3Common.h), so every audio block
#   allocates and frees on the host's audio thread. The patch reads the map by reference.
#   juce_VST3Common.h has no includes of its own, and with the hosting code off (as in the
#   plug-in) only the wrapper's translation unit includes it, so overlaying that one header
#   is enough.

option(VK_PATCH_JUCE_WRAPPER "Build the VST3 wrapper with the fixes in patches/ where the installed JUCE needs them" ON)

function(vk_patch_juce_vst3_wrapper wrapper_target)
    set(header_path "juce_audio_processors/format_types/juce_VST3Common.h")
    set(installed "${JUCE_MODULES_DIR}/${header_path}")
    set(patch_file "${CMAKE_SOURCE_DIR}/patches/juce-7.0.5-vst3-input-map-reference.patch")
    set(overlay "${CMAKE_BINARY_DIR}/juce-overlay")

    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${installed}" "${patch_file}")

    if(NOT VK_PATCH_JUCE_WRAPPER)
        message(STATUS "JUCE VST3 wrapper: left unpatched (VK_PATCH_JUCE_WRAPPER is OFF)")
        file(REMOVE_RECURSE "${overlay}")
        return()
    endif()

    if(NOT EXISTS "${installed}")
        message(FATAL_ERROR "JUCE VST3 wrapper: ${installed} not found")
    endif()

    # The fault is the by-value copy of the bus map; a JUCE that takes a reference needs nothing.
    file(STRINGS "${installed}" faulty_lines REGEX "^[ \t]*const auto mapping = map\\[busIndex\\];")
    if(NOT faulty_lines)
        message(STATUS "JUCE VST3 wrapper: the installed JUCE reads the input bus maps by reference, no patch needed")
        file(REMOVE_RECURSE "${overlay}")
        return()
    endif()

    find_program(VK_PATCH_PROGRAM patch REQUIRED)
    set(work "${CMAKE_BINARY_DIR}/juce-overlay-work")
    file(MAKE_DIRECTORY "${work}" "${overlay}/juce_audio_processors/format_types")
    execute_process(
        COMMAND "${VK_PATCH_PROGRAM}" --batch --forward --silent -p1
                -o "${work}/juce_VST3Common.h" "${installed}" "${patch_file}"
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "JUCE VST3 wrapper: ${patch_file} does not apply to ${installed}:\n${patch_output}")
    endif()

    # Copied only when the content differs, so a fresh configure does not rebuild the wrapper.
    file(COPY_FILE "${work}/juce_VST3Common.h" "${overlay}/${header_path}" ONLY_IF_DIFFERENT)
    target_include_directories(${wrapper_target} BEFORE PRIVATE "${overlay}")
    message(STATUS "JUCE VST3 wrapper: built with ${patch_file}")
endfunction()
