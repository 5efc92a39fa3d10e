/*
 * Resolves every on-disk location the plug-in uses: factory presets, the default preset,
 * documentation, user presets and the settings file. A function-local static scratch root, empty
 * by default, switches all of them at once; when it is set, each location is built beneath it
 * instead of the platform's real folders. ScopedScratchFolders sets that root to a fresh temporary
 * folder when it is built, and clears it and deletes the folder when it is destroyed. Only lookups
 * made while the root is set see the redirection.
 */
#include "framework/processor/ProductFolders.h"

#include "framework/processor/Parameters.h"

namespace ProductFolders
{
namespace
{
    // The root is a function-local static, so it is built on first use, whichever translation unit
    // asks first. A default-constructed File means no redirection.
    juce::File& scratchRoot()
    {
        static juce::File root;
        return root;
    }

    bool redirected() { return scratchRoot() != juce::File(); }

    // Under redirection each special folder becomes a sub-folder of the scratch root.
    juce::File specialFolder (juce::File::SpecialLocationType type)
    {
        // Only the documents folder gets its own name. Every other special location, including the
        // applications folder that Windows uses for documentation, maps to "Programs".
        if (redirected())
            return scratchRoot().getChildFile (type == juce::File::userDocumentsDirectory ? "Documents" : "Programs");

        return juce::File::getSpecialLocation (type);
    }

    juce::File companyFolderIn (juce::File::SpecialLocationType type)
    {
        return specialFolder (type).getChildFile (product::companyName).getChildFile (product::productName);
    }
} // namespace

Platform thisPlatform() noexcept
{
   #if JUCE_WINDOWS
    return Platform::windows;
   #elif JUCE_MAC
    return Platform::macOS;
   #else
    return Platform::gnuLinux;
   #endif
}

PlatformFolders foldersFor (Platform platform, const juce::String& productName)
{
    // A literal rather than product::companyName: the constant tables call this during static
    // initialisation, when another translation unit's copy of that name may not be built yet.
    const juce::String company { "Tarnwick" };

    // Windows and macOS return their own entries. The gnuLinux case breaks out to the fallback
    // below, which also catches any value outside the enum.
    switch (platform)
    {
        case Platform::windows:
            return { "C:\\ProgramData\\" + company + "\\" + productName + "\\Presets",
                     juce::File::globalApplicationsDirectory };
        case Platform::macOS:
            return { "/Library/Application Support/" + company + "/" + productName + "/Presets",
                     juce::File::userDocumentsDirectory };
        case Platform::gnuLinux:
            break;
    }

    return { "/usr/share/" + company + "/" + productName + "/Presets",
             juce::File::userDocumentsDirectory };
}

juce::File factoryPresetRoot()
{
    // Redirection replaces the whole machine-wide path, so a redirected run never reads the
    // installed factory presets.
    if (redirected())
        return scratchRoot().getChildFile ("FactoryPresets");

    return juce::File (foldersFor (thisPlatform(), product::productName).factoryPresetRoot);
}

juce::File defaultPresetFile()
{
    return factoryPresetRoot().getChildFile ("Static").getChildFile ("Classic Keldrin.twvp");
}

juce::File documentationFolder()
{
    return companyFolderIn (foldersFor (thisPlatform(), product::productName).documentationParent);
}

juce::File userPresetRoot()
{
    return companyFolderIn (juce::File::userDocumentsDirectory).getChildFile ("Presets");
}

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
    // A change is saved automatically 3000 ms after it is made, rather than at once.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File settingsFile()
{
    // Redirected settings bypass JUCE's default-file rule entirely; otherwise settingsOptions()
    // alone decides where the file lies.
    if (redirected())
        return scratchRoot().getChildFile ("Settings").getChildFile (product::productName + ".settings");

    return settingsOptions().getDefaultFile();
}

void redirectForTesting (const juce::File& newScratchRoot) { scratchRoot() = newScratchRoot; }

ScopedScratchFolders::ScopedScratchFolders (const juce::String& name)
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {}))
{
    // Only the root is created here. Sub-folders such as "Documents" or "Settings" are left to
    // whoever writes into them.
    root.createDirectory();
    redirectForTesting (root);
}

ScopedScratchFolders::~ScopedScratchFolders()
{
    // Redirection is cleared before the folder is deleted, so no later lookup resolves into the
    // folder being removed.
    redirectForTesting ({});
    root.deleteRecursively();
}
} // namespace ProductFolders
