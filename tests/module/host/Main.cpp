#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
// The loaded module keeps its settings file and user presets under the user's home folder; the
// run gives it a scratch home, so no real settings or preset file is read or written.
class ModuleHostEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vk-module-host", {});
        scratch.createDirectory();
        ::setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", scratch.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", scratch.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        initialiser.reset();
        scratch.deleteRecursively();
    }

private:
    juce::File scratch;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new ModuleHostEnvironment());
    return RUN_ALL_TESTS();
}
