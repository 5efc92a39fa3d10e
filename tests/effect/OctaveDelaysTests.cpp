#include "effect/dsp/OctaveDelays.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

juce::AudioBuffer<float> noiseBlock (juce::Random& random, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (2, block);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            buffer.setSample (ch, i, level * (random.nextFloat() - 0.5f));
    return buffer;
}

void prepareDelays (OctaveDelays& delays, float choice, float blend)
{
    delays.setOctaveChoice (choice);
    delays.setModulation (chain::settingsFor ({}).octaveDelays);
    delays.setBlend (blend, 0.4f);
    delays.prepare ({ rate, (juce::uint32) block, 2 });
    delays.setRandomSeed (5);
    delays.setLoopTime (120.0f);
    delays.setTone (chain::delayToneFor (0.0f));
}

// Runs one block through the pair: its input copy, then the stretches in two halves.
void runBlock (OctaveDelays& delays, juce::AudioBuffer<float>& buffer)
{
    juce::dsp::AudioBlock<float> whole (buffer);
    delays.takeInput (whole);
    for (int start = 0; start < block; start += block / 2)
    {
        auto stretch = whole.getSubBlock ((size_t) start, (size_t) (block / 2));
        delays.process (stretch, start);
    }
}
} // namespace

// The up octave alone adds 0.85 of the blend times a delay run as the effect runs it; the
// signal it is added to passes unchanged.
TEST (OctaveDelays, AddsTheUpOctaveByTheBlend)
{
    OctaveDelays delays;
    prepareDelays (delays, 2.0f, 0.6f);
    EXPECT_TRUE (delays.getOctaveSwitch().upActive);
    EXPECT_FALSE (delays.getOctaveSwitch().downActive);

    PitchShiftDelay reference;
    reference.setLfoDepth (chain::settingsFor ({}).octaveDelays.upLfoDepth);
    reference.setLfoRate (chain::settingsFor ({}).octaveDelays.upLfoRate);
    reference.setTranspose (chain::settingsFor ({}).octaveDelays.upTranspose);
    reference.prepare ({ rate, (juce::uint32) block, 2 });
    OctaveDelays::applyFixedSettings (reference);
    reference.setRandomSeed (5);
    reference.baseDelayMs = 120.0f;
    reference.setStereoDelayTimes();
    reference.setHighpassCutoff (chain::delayToneFor (0.0f).highpassHz);
    reference.setLowpassCutoff (chain::delayToneFor (0.0f).upLowpassHz);

    juce::Random random (1);
    for (int b = 0; b < 40; ++b)
    {
        auto input = noiseBlock (random);
        auto ours = input;
        runBlock (delays, ours);

        auto wet = input;
        for (int start = 0; start < block; start += block / 2)
        {
            juce::dsp::AudioBlock<float> stretch (wet);
            auto part = stretch.getSubBlock ((size_t) start, (size_t) (block / 2));
            reference.setFeedback (0.4f);
            reference.process (part);
        }

        // Past the gain's glide from 0 (0.1 s), the mix is exact.
        if (b * block < (int) (0.11 * rate))
            continue;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (ours.getSample (ch, i), input.getSample (ch, i) + wet.getSample (ch, i) * (0.85f * 0.6f))
                    << "block " << b << ", channel " << ch << ", sample " << i;
    }
}

// With no blend nothing is added, whichever delays run.
TEST (OctaveDelays, NoBlendAddsNothing)
{
    for (float choice : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (choice);
        OctaveDelays delays;
        prepareDelays (delays, choice, 0.0f);
        juce::Random random (2);
        for (int b = 0; b < 20; ++b)
        {
            auto input = noiseBlock (random);
            auto output = input;
            runBlock (delays, output);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
        }
    }
}

// A delay the octave choice switches off is reset: switched on again it starts from silence,
// not from what its pitch shifter still held of the audio before.
TEST (OctaveDelays, ADelaySwitchedBackOnStartsFromSilence)
{
    OctaveDelays delays;
    prepareDelays (delays, 2.0f, 1.0f);
    juce::Random random (9);
    for (int b = 0; b < 100; ++b)
    {
        auto buffer = noiseBlock (random);
        runBlock (delays, buffer);
    }

    delays.setOctaveChoice (0.0f); // down only: the up delay is reset
    delays.setOctaveChoice (2.0f); // up again

    float loudest = 0.0f;
    for (int b = 0; b < 80; ++b)
    {
        juce::AudioBuffer<float> silence (2, block);
        silence.clear();
        runBlock (delays, silence);
        loudest = std::max (loudest, silence.getMagnitude (0, block));
    }
    EXPECT_LT (loudest, 1.0e-6f);
}
