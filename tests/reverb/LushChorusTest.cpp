#include "effect/dsp/reverb/LushChorus.h"
#include "SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

LushChorus makeChorus (float wetMix, int channels = 2, double sampleRate = rate)
{
    LushChorus chorus;
    chorus.setWetMix (wetMix);
    chorus.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
    return chorus;
}

TEST (LushChorus, LinesHoldOneHundredTwentyMilliseconds)
{
    for (const auto& [sampleRate, expected] : { std::pair { 48000.0, 5760 }, std::pair { 44100.0, 5292 }, std::pair { 192000.0, 23040 } })
    {
        auto chorus = makeChorus (0.5f, 2, sampleRate);
        ASSERT_EQ (chorus.getDelayLines().size(), 4);
        for (auto* line : chorus.getDelayLines())
            EXPECT_EQ (line->getMaximumDelayInSamples(), expected) << sampleRate;

        chorus.prepare ({ sampleRate, blockSize, 2 });
        EXPECT_EQ (chorus.getDelayLines().size(), 4) << "preparing again rebuilds, it does not add";
    }
}

TEST (LushChorus, TapDelaysSwingBetweenOneSampleAndTheFullDepth)
{
    auto chorus = makeChorus (0.5f);
    juce::AudioBuffer<float> buffer (2, blockSize);

    float lowest = 1.0e9f, highest = 0.0f;
    for (int b = 0; b < (int) (10 * rate) / blockSize; ++b)
    {
        buffer.clear();
        chorus.process (juce::dsp::AudioBlock<float> (buffer));
        const auto& delays = chorus.getDelayBuffer();
        for (int ch = 0; ch < 4; ++ch)
        {
            auto range = juce::FloatVectorOperations::findMinAndMax (delays.getReadPointer (ch), blockSize);
            lowest = std::min (lowest, range.getStart());
            highest = std::max (highest, range.getEnd());
        }
        ASSERT_EQ (juce::FloatVectorOperations::findMaximum (delays.getReadPointer (3), blockSize),
                   juce::FloatVectorOperations::findMaximum (delays.getReadPointer (0), blockSize));
    }

    // 0.84 ms centre, swinging by up to 0.84 ms: 0 .. 1.68 ms, floored at one sample.
    EXPECT_GE (lowest, 1.0f);
    EXPECT_LT (lowest, 3.0f);
    EXPECT_LE (highest, 80.65f);
    EXPECT_GT (highest, 78.0f);
}

TEST (LushChorus, FirstDelaysShowTheVoicePhases)
{
    // All voices start at phase 0: the fast and slow voice of a pair agree, and the pairs
    // sit at -0.333 pi, 0 and +0.333 pi, so the taps start high, centred and low.
    auto chorus = makeChorus (0.5f);
    juce::AudioBuffer<float> buffer (2, 1);
    buffer.clear();
    chorus.process (juce::dsp::AudioBlock<float> (buffer));

    const auto offset = (float) std::sin (0.333 * juce::MathConstants<double>::pi);
    const auto& delays = chorus.getDelayBuffer();
    EXPECT_NEAR (delays.getSample (0, 0), 0.84f * (1.0f + offset) * 48.0f, 1.0e-3f);
    EXPECT_NEAR (delays.getSample (1, 0), 0.84f * 48.0f, 1.0e-3f);
    EXPECT_NEAR (delays.getSample (2, 0), 0.84f * (1.0f - offset) * 48.0f, 1.0e-3f);
    EXPECT_EQ (delays.getSample (3, 0), delays.getSample (0, 0));
}

TEST (LushChorus, NoWetPassesTheBlockUnchanged)
{
    auto chorus = makeChorus (0.0f);
    juce::Random random (11);
    juce::AudioBuffer<float> input (2, 4096);
    reverbtest::fillNoise (input, random, 0.7f);
    juce::AudioBuffer<float> output (input);
    reverbtest::processInBlocks (chorus, output, blockSize);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << ch << " " << i;
}

TEST (LushChorus, WetMixesTheSumOfTwoTapsLinearly)
{
    // A steady input reads the same value from both taps, so the wet path doubles it.
    struct Case { float wetMix, expected; };
    for (const auto& c : { Case { 1.0f, 2.0f }, Case { 0.5f, 1.5f }, Case { 0.25f, 1.25f } })
    {
        auto chorus = makeChorus (c.wetMix);
        juce::AudioBuffer<float> buffer (2, 4096);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, buffer.getNumSamples());
        reverbtest::processInBlocks (chorus, buffer, blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 200; i < buffer.getNumSamples(); ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), c.expected, 1.0e-5f) << c.wetMix << " channel " << ch << " sample " << i;
    }
}

TEST (LushChorus, AClickReturnsOnlyWithinTheSwingOfTheTaps)
{
    for (int offset : { 0, 1000, 30000 })
    {
        auto chorus = makeChorus (1.0f);
        juce::AudioBuffer<float> buffer (2, offset + 400);
        buffer.clear();
        buffer.setSample (0, offset, 1.0f);
        buffer.setSample (1, offset, 1.0f);
        reverbtest::processInBlocks (chorus, buffer, blockSize);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (buffer.getMagnitude (ch, 0, offset + 1), 0.0f) << offset;
            EXPECT_GT (buffer.getMagnitude (ch, offset + 1, 82), 0.5f) << offset;
            EXPECT_EQ (buffer.getMagnitude (ch, offset + 83, 400 - 83), 0.0f) << offset;
        }
    }
}

TEST (LushChorus, OneChannelBlockUsesTheLeftPairOfLines)
{
    juce::Random random (5);
    juce::AudioBuffer<float> stereo (2, 4096);
    reverbtest::fillNoise (stereo, random, 0.5f);
    stereo.copyFrom (1, 0, stereo, 0, 0, stereo.getNumSamples());
    juce::AudioBuffer<float> mono (1, 4096);
    mono.copyFrom (0, 0, stereo, 0, 0, stereo.getNumSamples());

    auto stereoChorus = makeChorus (0.8f, 2);
    auto monoChorus = makeChorus (0.8f, 1);
    reverbtest::processInBlocks (stereoChorus, stereo, blockSize);
    reverbtest::processInBlocks (monoChorus, mono, blockSize);

    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (mono.getSample (0, i), stereo.getSample (0, i)) << i;

    // The right pair reads other voices, so the two stereo outputs differ.
    bool differs = false;
    for (int i = 0; i < stereo.getNumSamples() && ! differs; ++i)
        differs = stereo.getSample (0, i) != stereo.getSample (1, i);
    EXPECT_TRUE (differs);
}

TEST (LushChorus, UnpreparedChorusLeavesTheBlockAlone)
{
    LushChorus chorus;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::Random random (2);
    reverbtest::fillNoise (buffer, random, 0.5f);
    juce::AudioBuffer<float> copy (buffer);
    chorus.process (juce::dsp::AudioBlock<float> (buffer));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), copy.getSample (ch, i));
}
} // namespace

// A new blend glides over 50 ms, the dry and the wet gain a step a sample on every channel,
// and stays at the new blend after; a blend at rest does not move.
TEST (LushChorus, ANewWetMixGlidesOverFiftyMilliseconds)
{
    struct Case { float from, to; };
    const int rampSamples = (int) std::floor (0.05 * rate);

    for (const auto& c : { Case { 0.0f, 1.0f }, Case { 1.0f, 0.25f }, Case { 0.5f, 0.5f } })
    {
        auto chorus = makeChorus (c.from);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, blockSize);
        chorus.process (juce::dsp::AudioBlock<float> (buffer));   // fills the taps' reach

        chorus.setWetMix (c.to);

        // A steady input: the two taps read 1 each, so the output is 1 + the wet gain (the
        // ramp adds its step up sample by sample, so it strays by a few float steps).
        for (int start = 0; start < rampSamples + 2 * blockSize; start += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, blockSize);
            chorus.process (juce::dsp::AudioBlock<float> (buffer));

            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = start + i + 1;
                const auto wet = n >= rampSamples ? c.to : c.from + (c.to - c.from) * (float) n / (float) rampSamples;
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_NEAR (buffer.getSample (ch, i), 1.0f + wet, 1.0e-4f)
                        << c.from << " to " << c.to << ", channel " << ch << ", sample " << start + i;
            }
        }
    }
}


// However a stretch of signal is cut into blocks, the chorus steps the same per sample, so the
// output must not change by a bit: a block that fits beside the longest tap in a line's ring
// takes another way through the lines than one that does not, and both must agree with
// sample-by-sample calls, settings gliding or not.
TEST (LushChorus, OutputDoesNotDependOnHowTheSignalIsCutIntoBlocks)
{
    constexpr int preparedBlock = 4096;   // longer than fits beside 120 ms in an 8192-sample ring
    constexpr int totalLength = 3 * preparedBlock;

    const auto render = [] (int blockLength)
    {
        LushChorus chorus;
        chorus.setWetMix (0.7f);
        chorus.prepare ({ rate, (juce::uint32) preparedBlock, 2 });

        juce::AudioBuffer<float> signal (2, totalLength);
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < totalLength; ++i)
                signal.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        // New settings after preparing glide over the first 50 ms, then rest.
        chorus.setWetMix (0.3f);
        chorus.setDepth (3.0f);
        chorus.setBaseDelay (20.0f);
        chorus.setFastRate (7.0f);

        for (int start = 0; start < totalLength; start += blockLength)
        {
            const auto length = std::min (blockLength, totalLength - start);
            chorus.process (juce::dsp::AudioBlock<float> (signal).getSubBlock ((size_t) start, (size_t) length));
        }
        return signal;
    };

    const auto reference = render (1);
    for (const int blockLength : { preparedBlock, 2048, 512, 37 })
    {
        const auto output = render (blockLength);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < totalLength; ++i)
                ASSERT_EQ (output.getSample (c, i), reference.getSample (c, i))
                    << "blocks of " << blockLength << ", channel " << c << ", sample " << i;
    }
}
