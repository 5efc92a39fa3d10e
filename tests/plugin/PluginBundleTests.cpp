#include "effect/dsp/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

// End-to-end checks through the real VST3 bundle, loaded by the offline host in its own process.
namespace
{
#ifdef VK_RENDER_TOOL
constexpr bool hostAvailable = true;
const juce::String renderTool { VK_RENDER_TOOL };
const juce::String bundle { VK_BUNDLE };
#else
constexpr bool hostAvailable = false;
const juce::String renderTool, bundle;
#endif

struct Render
{
    std::map<juce::String, juce::String> values;
    juce::String output;
    int exitCode = -1;

    double number (const juce::String& key) const
    {
        const auto found = values.find (key);
        return found == values.end() ? std::nan ("") : found->second.getDoubleValue();
    }
};

Render render (const juce::StringArray& arguments)
{
    juce::StringArray command { renderTool, "--plugin", bundle, "--quiet" };
    command.addArray (arguments);

    Render result;
    juce::ChildProcess process;
    if (! process.start (command))
        return result;

    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = (int) process.getExitCode();

    for (const auto& line : juce::StringArray::fromLines (result.output))
        if (line.isNotEmpty() && ! line.startsWithChar (' '))
            result.values[line.upToFirstOccurrenceOf (" ", false, false)] = line.fromFirstOccurrenceOf (" ", false, false).trim();

    return result;
}

// Every parameter that could move the pad or the chain is pinned, so no installed default
// preset changes what these renders measure.
juce::StringArray pinned (float blend, int octave)
{
    return { "--set", "blend=" + juce::String (blend), "--set", "8ve=" + juce::String (octave), "--set", "mix=100",
             "--set", "modOn=0", "--set", "tone=0", "--set", "dyn=0", "--set", "size=50", "--set", "decay=50",
             "--set", "mod=30", "--set", "mainIn=0", "--set", "mainOut=0", "--set", "mainOn=1" };
}

class PluginBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hostAvailable)
            GTEST_SKIP() << "the offline host is not part of this build";
    }
};
} // namespace

// The module loads, shows its 13 parameters, reports the oversampler's latency to the host and
// answers an impulse with a finite tail, at every oversampling choice.
TEST_F (PluginBundle, LoadsAndReportsLatencyPerOversampling)
{
    for (int choice : { 0, 1, 2, 3, 5 })
    {
        SCOPED_TRACE (choice);
        VlxAudioProcessor reference;
        reference.oversamplingIndex = choice % 4;
        reference.linearPhaseOversampling = choice > 4;
        reference.prepareToPlay (48000.0, 512);

        auto args = pinned (100.0f, 1);
        args.addArray ({ "--list", "--signal", "impulse", "--seconds", "0.3", "--oversampling", juce::String (choice) });
        const auto result = render (args);

        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains ("parameters 13 ")) << result.output;
        EXPECT_EQ ((int) result.number ("latency_samples"), reference.getOversamplerLatency());
        EXPECT_EQ (result.number ("output_finite"), 1.0);
        EXPECT_GT (result.number ("output_rms_db"), -90.0);
    }

    VlxAudioProcessor fourTimes;
    fourTimes.oversamplingIndex = 2;
    fourTimes.prepareToPlay (48000.0, 512);
    EXPECT_GT (fourTimes.getOversamplerLatency(), 0);
}

// With the pitch delays fully blended in, a 440 Hz tone comes back an octave up or down; with
// blend at 0 those bands hold only what the reverb's own nonlinearity leaves there.
TEST_F (PluginBundle, OctavesShowInTheOutputBands)
{
    struct Band { double low, high; };
    struct Case { int octave; std::vector<Band> bands; };
    const Case cases[] = {
        { 2, { { 860.0, 900.0 }, { 1740.0, 1780.0 } } },
        { 0, { { 210.0, 230.0 } } },
        { 1, { { 860.0, 900.0 }, { 210.0, 230.0 } } },
    };

    auto key = [] (const Band& band) { return "band_db_" + juce::String (band.low) + "_" + juce::String (band.high); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "octave choice " << c.octave);
        std::map<float, Render> renders;

        for (const auto blend : { 100.0f, 0.0f })
        {
            auto args = pinned (blend, c.octave);
            args.addArray ({ "--signal", "sine", "--freq", "440", "--seconds", "1.5" });
            for (const auto& band : c.bands)
                args.addArray ({ "--report-band", juce::String (band.low), juce::String (band.high) });

            renders[blend] = render (args);
            ASSERT_EQ (renders[blend].exitCode, 0) << renders[blend].output;
        }

        for (const auto& band : c.bands)
        {
            const auto blended = renders[100.0f].number (key (band));
            const auto unblended = renders[0.0f].number (key (band));
            EXPECT_GT (blended, unblended + 20.0) << band.low << " Hz: " << blended << " dB vs " << unblended << " dB";
        }
    }
}

// A state saved by one instance and restored into another comes back unchanged through the
// host's chunk (the blocks' random wander makes sample-exact output comparisons meaningless).
TEST_F (PluginBundle, StateRestoresIntoAnotherInstance)
{
    const auto folder = juce::File::createTempFile ("vk-plugin-state");
    folder.createDirectory();
    const auto first = folder.getChildFile ("first.xml");
    const auto second = folder.getChildFile ("second.xml");
    const auto preset = juce::File (VK_SOURCE_ROOT).getChildFile ("presets/Moving/Slow Tide.twvp");

    const auto a = render ({ "--preset", preset.getFullPathName(), "--set", "tone=-35", "--set", "dyn=-40",
                             "--oversampling", "2", "--seconds", "0.2", "--save-state", first.getFullPathName() });
    const auto b = render ({ "--preset", first.getFullPathName(), "--seconds", "0.2", "--save-state", second.getFullPathName() });
    ASSERT_EQ (a.exitCode, 0) << a.output;
    ASSERT_EQ (b.exitCode, 0) << b.output;

    const auto firstXml = juce::XmlDocument::parse (first);
    const auto secondXml = juce::XmlDocument::parse (second);
    ASSERT_NE (firstXml, nullptr);
    ASSERT_NE (secondXml, nullptr);
    EXPECT_TRUE (firstXml->isEquivalentTo (secondXml.get(), false));
    EXPECT_EQ (firstXml->getChildByName ("Extras")->getIntAttribute ("OverSampling"), 2);
    EXPECT_EQ (firstXml->getChildByName ("Extras")->getIntAttribute ("ModDirection"), 2);

    for (auto* param : firstXml->getChildWithTagNameIterator ("PARAM"))
    {
        if (param->getStringAttribute ("id") == "tone")
        {
            EXPECT_DOUBLE_EQ (param->getDoubleAttribute ("value"), -35.0);
        }
    }

    folder.deleteRecursively();
}
