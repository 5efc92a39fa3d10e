#include "framework/processor/ProductFolders.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
// Every test binary runs with a message manager and with all of the plug-in's folders moved
// into a scratch folder, so no test reads or writes a real preset, settings or document file.
class ScratchFolderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        scratch = juce::File::createTempFile ("vk-tests");
        scratch.createDirectory();
        ProductFolders::redirectForTesting (scratch);
    }

    void TearDown() override
    {
        ProductFolders::redirectForTesting ({});
        scratch.deleteRecursively();
        initialiser.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    juce::File scratch;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new ScratchFolderEnvironment());
    return RUN_ALL_TESTS();
}
