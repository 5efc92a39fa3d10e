# The artwork, the one typeface and the pitch engine's measured FFT plans are compiled into
# the module, so nothing is read from disk at run time. Included by the root CMakeLists.txt;
# makes the target VexluneKeldrinData.

set(VK_TYPEFACE_SOURCE "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Medium.ttf"
    CACHE FILEPATH "Roboto Condensed Medium from Debian's fonts-roboto-unhinted")
if(NOT EXISTS "${VK_TYPEFACE_SOURCE}")
    message(FATAL_ERROR "Typeface not found at ${VK_TYPEFACE_SOURCE}: install the Debian package fonts-roboto-unhinted")
endif()

# The resource name follows the file name, and the code asks for condensedSansMedium_ttf.
set(VK_TYPEFACE_COPY "${CMAKE_CURRENT_BINARY_DIR}/vk_resources/condensedSansMedium.ttf")
configure_file("${VK_TYPEFACE_SOURCE}" "${VK_TYPEFACE_COPY}" COPYONLY)

set(VK_RESOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}")
juce_add_binary_data(VexluneKeldrinData
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES
        "${VK_RESOURCE_DIR}/knob_shadow.png"
        "${VK_RESOURCE_DIR}/vlx_background.png"
        "${VK_RESOURCE_DIR}/TW_logo.svg"
        "${VK_RESOURCE_DIR}/TW_logo_opaque.svg"
        "${VK_RESOURCE_DIR}/iconModDirection.svg"
        "${VK_RESOURCE_DIR}/iconModOn.svg"
        "${VK_RESOURCE_DIR}/iconModRate.svg"
        "${VK_RESOURCE_DIR}/iconNext.svg"
        "${VK_RESOURCE_DIR}/iconPlayMode.svg"
        "${VK_RESOURCE_DIR}/iconPrevious.svg"
        "${VK_RESOURCE_DIR}/iconX.svg"
        "${VK_RESOURCE_DIR}/iconY.svg"
        "${VK_RESOURCE_DIR}/MenuButton.svg"
        "${VK_RESOURCE_DIR}/iconOctave1.svg"
        "${VK_RESOURCE_DIR}/iconOctave2.svg"
        "${VK_RESOURCE_DIR}/iconOctave3.svg"
        "${VK_RESOURCE_DIR}/ProductLogo.svg"
        "${VK_RESOURCE_DIR}/ProductLogo_Large.svg"
        "${VK_RESOURCE_DIR}/xy_texture.svg"
        "${VK_RESOURCE_DIR}/measuredFftPlans.wisdom"
        "${VK_TYPEFACE_COPY}")
set_target_properties(VexluneKeldrinData PROPERTIES POSITION_INDEPENDENT_CODE ON)
