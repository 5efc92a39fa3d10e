/*
 * Tests the diffusion steps and the six-step DiffuserHalfLengths chain. A DiffusionStep delays
 * each of eight channels by its own whole-sample amount, mixes the frame with a scaled Hadamard
 * matrix, then negates the channels it is told to flip. The tests check the channel delays against
 * the rate, the mix matrix and its self-inverse, and that processing gives the same samples for
 * any block split or any count of silent channels. Last, the whole diffuser must pass its input
 * unchanged when dry and spread a click into a short, finite wash when wet.
 */
#include "effect/dsp/reverb/Diffuser.h"
#include "SignalHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <bitset>

namespace
{
using Frame = std::array<float, 8>;

struct DelayCase
{
    double rate;
    int step;
    std::array<int, 8> delays;
};

TEST (Diffuser, ChannelDelaysSpreadOverHalfTheStepLengthAndRoundToEven)
{
    // Channel k is delayed k sixteenths of the step length, rounded half to even: at 96000 Hz step
    // 0 spaces channels 1350 apart, a 21600-sample step; at 48000 Hz step 1 spaces them 337.5
    // apart, so 337.5 becomes 338 and 1012.5 becomes 1012.
    const DelayCase cases[] = {
        { 96000.0, 0, { 0, 1350, 2700, 4050, 5400, 6750, 8100, 9450 } },
        { 96000.0, 5, { 0, 42, 84, 127, 169, 211, 253, 295 } },
        { 48000.0, 1, { 0, 338, 675, 1012, 1350, 1688, 2025, 2362 } },  // 337.5 and 1012.5 go to the even side
        { 48000.0, 5, { 0, 21, 42, 63, 84, 105, 127, 148 } },
    };

    for (const auto& c : cases)
    {
        diffusion::DiffuserHalfLengths diffuser;
        diffuser.prepare ({ c.rate, 64, 2 });
        for (int ch = 0; ch < 8; ++ch)
            EXPECT_EQ (diffuser.getStep (c.step).getChannelDelay (ch), c.delays[(size_t) ch])
                << "step " << c.step << " at " << c.rate << ", channel " << ch;
    }
}

TEST (Diffuser, MixIsTheScaledSylvesterHadamardMatrix)
{
    for (int j = 0; j < 8; ++j)
    {
        Frame frame {};
        frame[(size_t) j] = 1.0f;
        diffusion::DiffusionStep::mixFrame (frame);

        for (int i = 0; i < 8; ++i)
        {
            // Entry (i, j) of the Sylvester Hadamard matrix is +1 when i & j has an even count of
            // set bits, else -1; the scale 0.35355338 is 1 / sqrt(8), which makes the symmetric
            // matrix orthonormal and so its own inverse.
            const auto sign = (std::bitset<3> ((unsigned) (i & j)).count() % 2 == 0) ? 1.0f : -1.0f;
            EXPECT_FLOAT_EQ (frame[(size_t) i], sign * 0.35355338f) << "row " << i << ", column " << j;
        }
    }
}

TEST (Diffuser, MixIsItsOwnInverse)
{
    // A fixed seed makes the twenty random frames repeat from run to run.
    juce::Random random (7);
    for (int trial = 0; trial < 20; ++trial)
    {
        Frame original {};
        for (auto& v : original)
            v = 2.0f * random.nextFloat() - 1.0f;

        auto frame = original;
        diffusion::DiffusionStep::mixFrame (frame);
        diffusion::DiffusionStep::mixFrame (frame);

        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR (frame[i], original[i], 1.0e-6f);
    }
}

TEST (Diffuser, StepDelaysThenMixesThenFlips)
{
    // Channels 0, 2, 4 and 6 are the ones the loop below expects to come out negated.
    diffusion::DiffusionStep step (225.0, { 0, 2, 4, 6 });
    constexpr double rate = 1600.0;    // length 360 samples: channel delays 0, 22 (22.5 to even), 45, ...
    step.prepare ({ rate, 64, 8 });

    juce::AudioBuffer<float> buffer (8, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);   // channel 0 is not delayed: the mix happens at once
    buffer.setSample (1, 0, 1.0f);   // channel 1 arrives 22 samples later

    juce::dsp::AudioBlock<float> block (buffer);
    step.process (block);

    // ASSERT because the checks at sample 22 rely on channel 1's delay.
    ASSERT_EQ (step.getChannelDelay (1), 22);
    for (int ch = 0; ch < 8; ++ch)
    {
        const auto flipped = ch % 2 == 0 ? -1.0f : 1.0f;
        // Column 1 of the matrix is negative in the odd rows, so channel 1's impulse lands with
        // that sign.
        const auto column1Sign = (ch & 1) ? -1.0f : 1.0f;
        EXPECT_FLOAT_EQ (buffer.getSample (ch, 0), flipped * 0.35355338f) << ch;
        EXPECT_FLOAT_EQ (buffer.getSample (ch, 22), flipped * column1Sign * 0.35355338f) << ch;
        // Nothing arrives between the two impulses, so sample 1 must be silent on every channel.
        EXPECT_EQ (buffer.getSample (ch, 1), 0.0f) << ch;
    }
}

// Channels declared silent skip their rings; fed silence there, a step must write exactly
// what it writes when it runs every ring, whatever the rows it is told not to read hold.
TEST (Diffuser, StepWithSilentChannelsMatchesTheFullStep)
{
    constexpr double rate = 3200.0;
    constexpr int total = 700;

    for (int liveChannels : { 1, 2, 5, 7 })
    {
        juce::AudioBuffer<float> input (8, total);
        juce::Random random (3);
        reverbtest::fillNoise (input, random, 1.0f);
        // Rows at and above the live count are silent in both copies; only the partial step's copy
        // then gets noise in those rows.
        for (int ch = liveChannels; ch < 8; ++ch)
            input.clear (ch, 0, total);

        diffusion::DiffusionStep full (225.0, { 0, 3, 6 }), partial (225.0, { 0, 3, 6 });
        full.prepare ({ rate, 64, 8 });
        partial.prepare ({ rate, 64, 8 });

        // Both steps see the same live rows; expected keeps its silent rows, so the full step
        // really runs every ring on silence.
        juce::AudioBuffer<float> expected (input), actual (input);
        for (int start = 0; start < total; start += 50)
        {
            // Rows the partial step must not read carry noise.
            for (int ch = liveChannels; ch < 8; ++ch)
                for (int i = 0; i < 50; ++i)
                    actual.setSample (ch, start + i, random.nextFloat());

            auto fullBlock = juce::dsp::AudioBlock<float> (expected).getSubBlock ((size_t) start, 50);
            auto partialBlock = juce::dsp::AudioBlock<float> (actual).getSubBlock ((size_t) start, 50);
            full.process (fullBlock);
            partial.process (partialBlock, liveChannels);
        }

        for (int ch = 0; ch < 8; ++ch)
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << liveChannels << " live, channel " << ch << ", sample " << i;
    }
}

TEST (Diffuser, StepMatchesWholeSampleDelaysThenMixForAnyBlockSplit)
{
    // Delays that straddle the block size and blocks longer than the prepared maximum
    // exercise every way the channel rings wrap.
    constexpr double rate = 3200.0;     // length 720 samples: channel delays 0, 45, 90, ... 315
    // Block sizes 100 and 333 below exceed this prepared maximum, and 7 and 45 split the 45-sample
    // channel spacing unevenly.
    constexpr int maximumBlock = 64;
    constexpr int total = 1500;

    juce::AudioBuffer<float> input (8, total);
    juce::Random random (11);
    reverbtest::fillNoise (input, random, 1.0f);

    for (int blockSize : { 1, 7, 45, 64, 100, 333 })
    {
        diffusion::DiffusionStep step (225.0, { 0, 3, 6 });
        step.prepare ({ rate, (juce::uint32) maximumBlock, 8 });

        juce::AudioBuffer<float> output (input);
        for (int start = 0; start < total; start += blockSize)
        {
            // std::min shortens the final block so the last sub-block ends at sample 1500.
            auto block = juce::dsp::AudioBlock<float> (output).getSubBlock ((size_t) start, (size_t) std::min (blockSize, total - start));
            step.process (block);
        }

        // Every third sample is compared against a reference built straight from the input.
        for (int i = 0; i < total; i += 3)
        {
            Frame frame {};
            for (int ch = 0; ch < 8; ++ch)
            {
                const auto from = i - step.getChannelDelay (ch);
                // Before a channel's delay has passed, its ring still holds the silence it was
                // prepared with.
                frame[(size_t) ch] = from >= 0 ? input.getSample (ch, from) : 0.0f;
            }

            diffusion::DiffusionStep::mixFrame (frame);

            for (int ch = 0; ch < 8; ++ch)
            {
                // Flipping is applied after the mix, so the expected frame is negated per channel
                // after mixFrame.
                const auto expected = step.isFlipped (ch) ? -frame[(size_t) ch] : frame[(size_t) ch];
                ASSERT_EQ (output.getSample (ch, i), expected) << "block " << blockSize << ", sample " << i << ", channel " << ch;
            }
        }
    }
}

TEST (Diffuser, FullyDryPassesTheInputAndWetSmearsIt)
{
    constexpr double rate = 48000.0;
    juce::Random random (3);

    juce::AudioBuffer<float> input (2, 4096);
    reverbtest::fillNoise (input, random, 0.5f);

    diffusion::DiffuserHalfLengths dry;
    // The wet mix is set before prepare, so the setting must survive preparing.
    dry.setWetMix (0.0f);
    dry.prepare ({ rate, 512, 2 });
    juce::AudioBuffer<float> passed (input);
    reverbtest::processInBlocks (dry, passed, 512);

    // Exact equality: the dry path must leave every sample untouched.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (passed.getSample (ch, i), input.getSample (ch, i));

    // Fully wet: a click becomes a long wash of small echoes carrying about the same energy.
    diffusion::DiffuserHalfLengths wet;
    wet.setWetMix (1.0f);
    wet.prepare ({ rate, 512, 2 });
    // One second of silence with a single click on channel 0 at sample 0.
    juce::AudioBuffer<float> click (2, (int) rate);
    click.clear();
    click.setSample (0, 0, 1.0f);
    reverbtest::processInBlocks (wet, click, 512);

    const auto total = reverbtest::energy (click.getReadPointer (0), (size_t) click.getNumSamples())
                     + reverbtest::energy (click.getReadPointer (1), (size_t) click.getNumSamples());
    // The click carries energy 1; the wash over both channels must stay within a factor of four of
    // it either way.
    EXPECT_GT (total, 0.25);
    EXPECT_LT (total, 4.0);
    // A peak under 0.5 means no single echo keeps most of the click.
    EXPECT_LT (click.getMagnitude (0, click.getNumSamples()), 0.5f);
    // The first step does not delay channel 0 and the later five hold at most 7/16 of
    // 218.75 ms between them (95.7 ms); no step feeds back, so the wash then ends.
    EXPECT_GT (click.getMagnitude (0, (int) (0.06 * rate), (int) (0.03 * rate)), 0.0f);
    // From sample 4608 for 43200 samples, every channel must be exactly silent.
    EXPECT_EQ (click.getMagnitude ((int) (0.096 * rate), (int) (0.9 * rate)), 0.0f);
}
} // namespace
