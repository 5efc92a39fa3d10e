#include "framework/gui/PresetFileNames.h"

#include "framework/processor/Parameters.h"
#include "framework/processor/ProductFolders.h"

namespace PresetFileNames
{
namespace
{
    bool isRefusedCharacter (juce::juce_wchar c)
    {
        return c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c);
    }

    bool isDeviceName (const juce::String& name)
    {
        const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

        for (const auto* device : { "CON", "PRN", "AUX", "NUL" })
            if (stem == device)
                return true;

        return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"))
               && stem.getLastCharacter() >= '1' && stem.getLastCharacter() <= '9';
    }

    // juce::File::getChildFile reads a name that starts with '~' as a home folder ("~x" is
    // the home of user x), so names are joined to their folder as plain text.
    juce::File childNamed (const juce::File& folder, const juce::String& name)
    {
        return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
    }
} // namespace

juce::String toSafeName (const juce::String& typed, int bytesToLeave)
{
    juce::String safe;
    safe.preallocateBytes (typed.getNumBytesAsUTF8());

    for (auto p = typed.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        safe << juce::String::charToString (isRefusedCharacter (c) ? (juce::juce_wchar) '_' : c);
    }

    while (safe.isNotEmpty() && (safe.getLastCharacter() == '.' || juce::CharacterFunctions::isWhitespace (safe.getLastCharacter())))
        safe = safe.dropLastCharacters (1);

    if (safe.isEmpty())
        return {};

    if (isDeviceName (safe))
        safe = safe.upToFirstOccurrenceOf (".", false, false) + "_" + safe.fromFirstOccurrenceOf (".", true, false);

    if ((int) safe.getNumBytesAsUTF8() + bytesToLeave > maxNameBytes)
        return {};

    return safe;
}

juce::File presetFileFor (const juce::File& root, const juce::String& category, const juce::String& name)
{
    const auto fileName = toSafeName (name, (int) juce::String (extension).length());
    if (fileName.isEmpty())
        return {};

    auto folder = root;
    if (category.isNotEmpty())
    {
        const auto folderName = toSafeName (category);
        if (folderName.isEmpty())
            return {};

        folder = childNamed (root, folderName);
    }

    const auto target = childNamed (folder, fileName + extension);

    // The rules above leave no separator and no dot-only name, so this holds; it stays as the
    // last guard of the promise that a typed name never leads out of the root.
    if (target.getParentDirectory() != root && target.getParentDirectory().getParentDirectory() != root)
        return {};

    return target;
}

juce::File factoryPresetRoot (const juce::String& productName)
{
    const auto ownRoot = ProductFolders::factoryPresetRoot();
    if (productName == product::productName)
        return ownRoot;

    // <company folder>/<product>/Presets, beside this product's own folder
    return ownRoot.getParentDirectory().getSiblingFile (productName).getChildFile ("Presets");
}

juce::File userPresetRoot (const juce::String& productName)
{
    // <documents>/<company folder>/<product>/Presets, beside this product's own folder
    return ProductFolders::userPresetRoot().getParentDirectory().getSiblingFile (productName).getChildFile ("Presets");
}
} // namespace PresetFileNames
