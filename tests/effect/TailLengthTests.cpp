#include "common/TestHelpers.h"
#include "effect/dsp/PluginProcessor.h"
#include "effect/dsp/TailLength.h"
#include "framework/TestEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

// Hosts stop calling a plug-in whose input has gone quiet once its reported tail has passed, so
// the tail must cover what the settings really ring out.
namespace
{
struct RingOut
{
    double reportedSeconds = 0.0;
    double lastAudibleSeconds = 0.0; // after the input stopped, the last block above -100 dBFS
};

// A second of full-scale noise, then silence for as long as the processor says it rings on,
// and two seconds more.
RingOut ringOut (const std::map<juce::String, float>& values, double bpm)
{
    vktest::clearFactoryPresets();
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    VlxAudioProcessor p;
    TestPlayHead playHead;
    playHead.playing = true;
    playHead.bpm = bpm;
    p.setPlayHead (&playHead);
    for (const auto& [id, v] : values)
        setRawParameter (p, id, v);
    p.prepareToPlay (rate, blockSize);
    p.setRandomSeed (11);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    const int loudSamples = (int) rate;
    RingOut result;

    for (int sample = 0; sample < loudSamples + (int) ((result.reportedSeconds + 2.0) * rate); sample += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float v = sample + i < loudSamples ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, -v);
        }
        playHead.ppq = (double) sample / rate * bpm / 60.0;
        p.processBlock (buffer, midi);
        result.reportedSeconds = p.getTailLengthSeconds();

        if (buffer.getMagnitude (0, 0, blockSize) > 1.0e-5f || buffer.getMagnitude (1, 0, blockSize) > 1.0e-5f)
            result.lastAudibleSeconds = (double) (sample + blockSize - loudSamples) / rate;
    }
    return result;
}
} // namespace

TEST (TailLength, CoversTheRingOutWithoutOverstatingIt)
{
    struct Case
    {
        const char* what;
        double bpm;
        std::map<juce::String, float> values;
    };
    const Case cases[] = {
        { "shortest", 120.0, { { "decay", 0.0f }, { "size", 0.0f } } },
        { "longest at 120 bpm", 120.0, { { "decay", 100.0f }, { "size", 100.0f }, { "tone", 100.0f } } },
        { "longest at 40 bpm", 40.0, { { "decay", 100.0f }, { "size", 100.0f } } },
        { "octave loops at 20 bpm", 20.0, { { "decay", 0.0f }, { "size", 100.0f }, { "8ve", 0.0f } } },
        { "gains up", 120.0, { { "decay", 60.0f }, { "size", 50.0f }, { "mainIn", 12.0f }, { "mainOut", 12.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto values = c.values;
        values.insert ({ { "mix", 100.0f }, { "blend", 100.0f }, { "modOn", 0.0f } });
        const auto r = ringOut (values, c.bpm);

        // nothing audible once the reported tail has passed ...
        EXPECT_LE (r.lastAudibleSeconds, r.reportedSeconds);
        // ... and the host is not kept busy for several times longer than the tail lasts
        EXPECT_GE (r.lastAudibleSeconds, r.reportedSeconds / 3.0);
    }
}

TEST (TailLength, SlowerTempoLongerTailUntilTheDelaysAreLongest)
{
    const auto at = [] (float bpm) { return chain::tailSeconds (1.0f, 1.0f, 60.0f / bpm, 0.0f); };
    EXPECT_GT (at (60.0f), at (120.0f));
    EXPECT_GT (at (30.0f), at (60.0f));
    // the delays' longest times bound it: no tempo makes it endless
    EXPECT_DOUBLE_EQ (at (5.0f), at (1.0f));
    EXPECT_DOUBLE_EQ (chain::tailSeconds (1.0f, 1.0f, 0.0f, 0.0f), at (1.0f));

    // damaged settings give the longest tail, never NaN
    for (const auto bad : { std::nanf (""), INFINITY, -INFINITY })
    {
        EXPECT_TRUE (std::isfinite (chain::tailSeconds (bad, bad, bad, bad)));
        EXPECT_GE (chain::tailSeconds (bad, 0.5f, 0.5f, 0.0f), chain::tailSeconds (1.0f, 0.5f, 0.5f, 0.0f));
    }
}
