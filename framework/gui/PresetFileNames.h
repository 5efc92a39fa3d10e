#pragma once

#include <juce_core/juce_core.h>

/** The rules by which typed preset and category names become file and folder names inside the
    user preset folder. A typed name stays exactly as typed when the file systems of all three
    platforms take it; otherwise it takes the nearest name they do take, or is refused. */
namespace PresetFileNames
{
    inline constexpr const char* extension = ".twvp";

    /** The longest file or folder name, in UTF-8 bytes, that the file systems accept. */
    inline constexpr int maxNameBytes = 255;

    /** One typed name as one file or folder name, or an empty string when nothing usable is
        left. Path separators, characters the file systems refuse (: * ? " < > | and control
        characters) become '_'; trailing dots and blanks are dropped, as Windows would drop them
        silently; device names such as CON or LPT1 get a trailing '_'; names that end up empty,
        or longer than maxNameBytes with room for the extension, are refused. */
    juce::String toSafeName (const juce::String& typed, int bytesToLeave = 0);

    /** The preset file for a typed name and category under the user root:
        root/name.twvp, or root/category/name.twvp. An empty category means the root itself;
        a category that has nothing usable left is refused. Returns an empty File when the
        name or category is refused, so that nothing is saved. The result always lies in the
        root or in one of its direct sub-folders. */
    juce::File presetFileFor (const juce::File& root, const juce::String& category, const juce::String& name);

    /** The machine-wide factory preset folder of a product (for this product the one of
        ProductFolders, which tests redirect). */
    juce::File factoryPresetRoot (const juce::String& productName);

    /** The per-user preset folder of a product: <documents>/Tarnwick/<product>/Presets. */
    juce::File userPresetRoot (const juce::String& productName);
}
