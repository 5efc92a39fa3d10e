#pragma once

#include "framework/processor/ProductFolders.h"

#include <juce_core/juce_core.h>

namespace vktest
{
// The scratch folder that stands in for the user's documents, the factory folder and the
// settings folder during tests.
inline juce::File scratchFactoryRoot() { return ProductFolders::factoryPresetRoot(); }

// Removes the scratch default preset (and anything else written under the factory root).
inline void clearFactoryPresets() { ProductFolders::factoryPresetRoot().deleteRecursively(); }

inline void writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}
} // namespace vktest
