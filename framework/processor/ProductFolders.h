#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Every folder and file outside the host's state that the plug-in reads or writes. Tests
// redirect all of them under one scratch folder before any processor exists, so that no test
// touches a user's presets or settings.
namespace ProductFolders
{
enum class Platform
{
    windows,
    macOS,
    gnuLinux
};

// The platform this build runs on.
Platform thisPlatform() noexcept;

// Where a platform keeps what lies outside the user's own preset folder. The factory root is an
// absolute path written the platform's own way, so that every platform's table can be read (and
// checked) on any of them.
struct PlatformFolders
{
    juce::String factoryPresetRoot;
    // The special folder that holds "<company>/<product>", which "Show Documentation" opens.
    juce::File::SpecialLocationType documentationParent;
};

PlatformFolders foldersFor (Platform platform, const juce::String& productName);

// Machine-wide factory presets ("Static/Classic Keldrin.twvp" is the default preset).
juce::File factoryPresetRoot();
juce::File defaultPresetFile();

// Per-user presets: <documents>/Tarnwick/Vexlune Keldrin/Presets.
juce::File userPresetRoot();

// The folder that "Show Documentation" opens: <documentationParent>/Tarnwick/Vexlune Keldrin.
juce::File documentationFolder();

// The per-user settings file, placed by JUCE's rule for the options below.
juce::PropertiesFile::Options settingsOptions();
juce::File settingsFile();

// Redirects every location above under scratchRoot (an empty File restores the real ones).
// Call it only while no processor or editor exists.
void redirectForTesting (const juce::File& scratchRoot);

// For its lifetime, every location above lies under a fresh scratch folder in the temporary
// folder; then the real ones come back and the scratch folder goes. For tests, benchmarks and
// tools that build processors but must neither read nor write a user's presets or settings.
class ScopedScratchFolders
{
public:
    explicit ScopedScratchFolders (const juce::String& name);
    ~ScopedScratchFolders();

    const juce::File& getRoot() const noexcept { return root; }

private:
    juce::File root;

    JUCE_DECLARE_NON_COPYABLE (ScopedScratchFolders)
};
} // namespace ProductFolders
