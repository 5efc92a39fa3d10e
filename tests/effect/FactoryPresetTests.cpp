#include "common/TestHelpers.h"
#include "effect/dsp/PluginProcessor.h"
#include "framework/TestEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

// The factory presets are exactly what the processor writes for their settings. This table is
// their source: with VK_WRITE_FACTORY_PRESETS=1 the test writes them into presets/, otherwise it
// checks that the committed files still match what the processor writes.
namespace
{
struct FactoryPreset
{
    const char* category;
    const char* name;
    std::map<juce::String, float> values; // raw values over the parameter defaults
    std::vector<juce::Point<float>> path; // "ModData" points, Y from the top
    int direction;
    int rateMode;
};

// "8ve": 0 down, 1 down & up, 2 up. "modRate": index into the rate names (5 is "4 beats").
const std::vector<FactoryPreset> factoryPresets = {
    { "Static", "Classic Keldrin", {}, { { 0.35f, 0.45f }, { 0.6f, 0.35f }, { 0.65f, 0.6f }, { 0.4f, 0.65f } }, 3, 0 },
    { "Static", "Sub Octave Pad", { { "8ve", 0.0f }, { "blend", 80.0f }, { "tone", -40.0f }, { "size", 80.0f }, { "decay", 80.0f }, { "mod", 30.0f }, { "modOn", 0.0f }, { "mix", 60.0f } },
      { { 0.8f, 0.7f }, { 0.7f, 0.6f } }, 0, 0 },
    { "Static", "Shimmer Up", { { "8ve", 2.0f }, { "blend", 90.0f }, { "tone", 50.0f }, { "size", 70.0f }, { "decay", 85.0f }, { "mod", 40.0f }, { "modOn", 0.0f }, { "mix", 55.0f } },
      { { 0.9f, 0.25f }, { 0.8f, 0.3f } }, 0, 0 },
    { "Static", "Both Ways Bloom", { { "8ve", 1.0f }, { "blend", 70.0f }, { "tone", 10.0f }, { "size", 100.0f }, { "decay", 95.0f }, { "mod", 60.0f }, { "modOn", 0.0f }, { "mix", 65.0f } },
      { { 0.7f, 0.45f }, { 0.6f, 0.5f } }, 0, 0 },
    { "Static", "Small Dark Room", { { "8ve", 2.0f }, { "blend", 10.0f }, { "tone", -70.0f }, { "size", 10.0f }, { "decay", 25.0f }, { "mod", 20.0f }, { "modOn", 0.0f }, { "mix", 35.0f } },
      { { 0.1f, 0.85f }, { 0.2f, 0.8f } }, 0, 0 },
    { "Moving", "Slow Tide", { { "8ve", 1.0f }, { "size", 85.0f }, { "decay", 75.0f }, { "mod", 55.0f }, { "modRate", 9.0f }, { "mix", 55.0f } },
      { { 0.1f, 0.8f }, { 0.5f, 0.2f }, { 0.9f, 0.6f } }, 2, 0 },
    { "Moving", "Quarter Flicker", { { "8ve", 2.0f }, { "size", 30.0f }, { "decay", 45.0f }, { "mod", 35.0f }, { "modRate", 2.0f }, { "mix", 45.0f } },
      { { 0.2f, 0.3f }, { 0.8f, 0.3f }, { 0.8f, 0.7f }, { 0.2f, 0.7f } }, 3, 1 },
    { "Moving", "Down Drift", { { "8ve", 0.0f }, { "size", 60.0f }, { "decay", 70.0f }, { "tone", -20.0f }, { "mod", 45.0f }, { "modRate", 7.0f }, { "mix", 50.0f } },
      { { 0.3f, 0.5f }, { 0.9f, 0.75f }, { 0.5f, 0.9f } }, 0, 0 },
    { "Moving", "Shimmer Orbit", { { "8ve", 2.0f }, { "size", 75.0f }, { "decay", 90.0f }, { "mod", 80.0f }, { "modRate", 6.0f }, { "mix", 60.0f } },
      { { 0.5f, 0.1f }, { 0.9f, 0.4f }, { 0.75f, 0.85f }, { 0.25f, 0.85f }, { 0.1f, 0.4f } }, 3, 0 },
    { "Dynamic", "Ducked Shimmer", { { "8ve", 2.0f }, { "blend", 80.0f }, { "tone", 30.0f }, { "size", 65.0f }, { "decay", 80.0f }, { "dyn", 70.0f }, { "modOn", 0.0f }, { "mix", 50.0f } },
      { { 0.8f, 0.35f }, { 0.7f, 0.4f } }, 0, 0 },
    { "Dynamic", "Gated Octaves", { { "8ve", 1.0f }, { "blend", 60.0f }, { "size", 40.0f }, { "decay", 70.0f }, { "dyn", -80.0f }, { "modOn", 0.0f }, { "mix", 50.0f } },
      { { 0.6f, 0.5f }, { 0.5f, 0.5f } }, 0, 0 },
    { "Dynamic", "Ducked Sub", { { "8ve", 0.0f }, { "size", 90.0f }, { "decay", 85.0f }, { "tone", -30.0f }, { "dyn", 100.0f }, { "modRate", 8.0f }, { "mix", 55.0f } },
      { { 0.4f, 0.6f }, { 0.85f, 0.7f } }, 1, 0 },
};

juce::File presetSourceRoot() { return juce::File (VK_SOURCE_ROOT).getChildFile ("presets"); }

juce::File presetFile (const FactoryPreset& preset)
{
    return presetSourceRoot().getChildFile (preset.category).getChildFile (juce::String (preset.name) + ".twvp");
}

juce::String stateFor (const FactoryPreset& preset)
{
    VlxAudioProcessor p;
    for (const auto& [id, value] : preset.values)
        setRawParameter (p, id, value);

    setPath (p, preset.path, preset.direction, preset.rateMode);
    p.factoryContent = true;
    p.lastPresetPath = juce::File();
    return p.getStateAsXml()->toString();
}
} // namespace

TEST (FactoryPresets, FilesAreTheProcessorsOwnState)
{
    vktest::clearFactoryPresets();
    const auto writing = std::getenv ("VK_WRITE_FACTORY_PRESETS") != nullptr;

    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        const auto expected = stateFor (preset);
        const auto file = presetFile (preset);

        if (writing)
        {
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithText (expected));
        }

        EXPECT_EQ (file.loadFileAsString(), expected);
    }
}

// Loading a factory preset reproduces its settings in a fresh processor, and the host-only
// settings stay out of the file.
TEST (FactoryPresets, LoadIntoAFreshProcessor)
{
    vktest::clearFactoryPresets();

    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        const auto file = presetFile (preset);
        ASSERT_TRUE (file.existsAsFile());

        auto xml = juce::XmlDocument::parse (file);
        ASSERT_NE (xml, nullptr);
        auto* extras = xml->getChildByName ("Extras");
        ASSERT_NE (extras, nullptr);
        EXPECT_EQ (extras->getStringAttribute ("PluginID"), "Vexlune Keldrin");
        for (const auto* hostOnly : { "OverSampling", "ModPositionSync", "InterfaceSize" })
            EXPECT_FALSE (extras->hasAttribute (hostOnly)) << hostOnly;
        EXPECT_EQ (xml->getChildElement (0)->getTagName(), "ModData");

        VlxAudioProcessor p;
        p.loadPreset (file);
        EXPECT_EQ (p.lastPresetPath, file);
        EXPECT_EQ (p.modDirection.load(), preset.direction);
        EXPECT_EQ ((int) p.modData.getProperty ("size"), (int) preset.path.size());

        for (const auto& [id, value] : preset.values)
            EXPECT_NEAR (p.valueTreeState.getRawParameterValue (id)->load(), value, 1.0e-3f) << id;
    }

    // The default preset is where the processor looks for it.
    EXPECT_TRUE (presetSourceRoot().getChildFile ("Static").getChildFile ("Classic Keldrin.twvp").existsAsFile());
}

// Every factory preset, driven hard and then left alone, stays finite and bounded, and its
// tail dies away instead of ringing on in the feedback loops.
TEST (FactoryPresets, LoudInputStaysBoundedAndTheTailDies)
{
    vktest::clearFactoryPresets();
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int secondBlocks = (int) rate / blockSize;

    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        VlxAudioProcessor p;
        TestPlayHead playHead;
        playHead.playing = true;
        p.setPlayHead (&playHead);
        p.loadPreset (presetFile (preset));
        p.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        bool finite = true;
        float peak = 0.0f;
        std::vector<double> secondRms;
        int sample = 0;

        // One second of full-scale noise and a low chord, then silence.
        for (int second = 0; second < 16; ++second)
        {
            double energy = 0.0;
            for (int b = 0; b < secondBlocks; ++b)
            {
                for (int i = 0; i < blockSize; ++i, ++sample)
                {
                    const bool loud = sample < (int) rate;
                    const auto t = (float) sample / (float) rate;
                    const float chord = 0.3f * (std::sin (juce::MathConstants<float>::twoPi * 110.0f * t)
                                                + std::sin (juce::MathConstants<float>::twoPi * 164.8f * t)
                                                + std::sin (juce::MathConstants<float>::twoPi * 220.0f * t));
                    const float v = loud ? 0.5f * (random.nextFloat() * 2.0f - 1.0f) + chord : 0.0f;
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, -v);
                }
                playHead.ppq = (double) sample / rate * 2.0;
                p.processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto v = buffer.getSample (ch, i);
                        finite = finite && std::isfinite (v);
                        peak = std::max (peak, std::abs (v));
                        energy += (double) v * v;
                    }
            }
            secondRms.push_back (std::sqrt (energy / (2.0 * secondBlocks * blockSize)));
        }

        // The input peaks near 1.4; a loop that runs away leaves this far behind.
        EXPECT_LT (peak, 4.0f);

        // Once the input has stopped, every second is quieter than the one before until the
        // tail is gone: a loop that rings on would hold its level.
        for (size_t second = 2; second < secondRms.size(); ++second)
        {
            if (secondRms[second - 1] > 0.0)
            {
                EXPECT_LT (secondRms[second], secondRms[second - 1]) << "second " << second;
            }
        }
        EXPECT_LT (secondRms.back(), 1.0e-5) << "the tail is still above -100 dBFS after 15 s";
        EXPECT_TRUE (finite);
    }
}
