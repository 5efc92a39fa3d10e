#include "framework/processor/ProductFolders.h"

#include "framework/processor/Parameters.h"

namespace ProductFolders
{
namespace
{
    juce::File& scratchRoot()
    {
        static juce::File root;
        return root;
    }

    bool redirected() { return scratchRoot() != juce::File(); }

    juce::File documentsFolder()
    {
        if (redirected())
            return scratchRoot().getChildFile ("Documents");

        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    }
} // namespace

juce::File factoryPresetRoot()
{
    if (redirected())
        return scratchRoot().getChildFile ("FactoryPresets");

    return Parameters::factoryPresetRoot;
}

juce::File defaultPresetFile()
{
    if (redirected())
        return factoryPresetRoot().getChildFile ("Static").getChildFile ("Classic Keldrin.twvp");

    return Parameters::defaultPreset;
}

juce::File documentationFolder()
{
    return documentsFolder().getChildFile (product::companyName).getChildFile (product::productName);
}

juce::File userPresetRoot() { return documentationFolder().getChildFile ("Presets"); }

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = product::productName;
    options.filenameSuffix = ".settings";
    options.folderName = "Tarnwick/" + product::fileName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = true;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File settingsFile()
{
    if (redirected())
        return scratchRoot().getChildFile ("Settings").getChildFile (product::productName + ".settings");

    return settingsOptions().getDefaultFile();
}

void redirectForTesting (const juce::File& newScratchRoot) { scratchRoot() = newScratchRoot; }

ScopedScratchFolders::ScopedScratchFolders (const juce::String& name)
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {}))
{
    root.createDirectory();
    redirectForTesting (root);
}

ScopedScratchFolders::~ScopedScratchFolders()
{
    redirectForTesting ({});
    root.deleteRecursively();
}
} // namespace ProductFolders
