/*
 * Checks that the reverb blocks make no heap allocation while they process, even as their settings
 * change between calls. A helper fills a stereo buffer with seeded noise, then, under a scoped
 * allocation counter, runs a fixed sequence of block lengths and calls a settings callback before
 * each one. The tank is instead driven one sample at a time, with its setters called on every
 * sample.
 */
#include "common/AllocationCounter.h"
#include "effect/dsp/reverb/Diffuser.h"
#include "effect/dsp/reverb/LushChorus.h"
#include "effect/dsp/reverb/ReverbTank.h"
#include "effect/dsp/reverb/VintagePlate.h"
#include "SignalHelpers.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 96000.0;
constexpr int maxBlock = 512;

// Blocks of several lengths, with settings moving between them, as the chain runs them.
template <typename Processor, typename ChangeSettings>
size_t allocationsWhileProcessing (Processor& processor, ChangeSettings&& changeSettings)
{
    // The buffer and its noise are made before the counter starts, so their allocations are not
    // counted.
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::Random random (1);
    reverbtest::fillNoise (buffer, random, 0.5f);

    vktest::ScopedAllocationCounter counter;
    int round = 0;
    // The lengths include 1, an odd 17 and an empty 0, and none exceeds maxBlock, so each
    // sub-block stays inside the buffer; the seven blocks give rounds 0 to 6.
    for (int length : { 512, 32, 1, 17, 0, 512, 64 })
    {
        // Settings move before each block, so even the first block runs with freshly set values.
        changeSettings (round++);
        processor.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) length));
    }
    return counter.allocations();
}

TEST (ReverbBlocksAllocation, ProcessingNeverAllocates)
{
    {
        VintagePlate plate;
        plate.prepare ({ rate, maxBlock, 2 });
        EXPECT_EQ (allocationsWhileProcessing (plate, [&] (int round)
        {
            // At round 6, for example, decay is 0.6, size 1.3 and pre-delay 0.006.
            plate.setTankDecay (0.1f * (float) round);
            plate.setTankSize (1.0f + 0.05f * (float) round);
            plate.setEarlySize (4.0f + (float) round);
            plate.setModRate (0.25f + 0.2f * (float) round);
            plate.setModDepth (0.5f + 0.05f * (float) round);
            plate.setInputDiffusion (0.45f + 0.02f * (float) round);
            plate.setFilterCutoffs (250.0f + 10.0f * (float) round, 3000.0f - 100.0f * (float) round);
            plate.setTankHighpass (500.0f + (float) round);
            plate.setTankDamping (0.3f + 0.01f * (float) round);
            plate.setTankDiffusion (0.6f + 0.01f * (float) round);
            plate.setPreDelay (0.001f * (float) round);
        }), 0u) << "plate";
    }

    {
        LushChorus chorus;
        chorus.prepare ({ rate, maxBlock, 2 });
        EXPECT_EQ (allocationsWhileProcessing (chorus, [&] (int round)
        {
            chorus.setWetMix (0.1f * (float) round);
        }), 0u) << "chorus";
    }

    {
        diffusion::DiffuserHalfLengths diffuser;
        diffuser.prepare ({ rate, maxBlock, 2 });
        EXPECT_EQ (allocationsWhileProcessing (diffuser, [&] (int round) { diffuser.setWetMix (0.1f * (float) round); }), 0u)
            << "diffuser";
    }

    {
        // The tank runs at 24000 Hz, and 2048 pushes move its setters on every sample.
        ReverbTank tank (ReverbTank::rightDelayTimes);
        tank.prepare ({ 24000.0, maxBlock, 2 });
        vktest::ScopedAllocationCounter counter;
        for (int n = 0; n < 2048; ++n)
        {
            tank.setModulation (0.001f * std::sin ((float) n * 0.01f));
            tank.setSize (1.0f + 0.0001f * (float) n);
            tank.setDecay (0.5f);
            tank.setDamping (0.3f);
            tank.setOutputHighpass (450.0f);
            tank.pushSample ((float) (n % 100));
        }
        // snapToZero runs inside the counter's scope, so it must not allocate either.
        tank.snapToZero();
        EXPECT_EQ (counter.allocations(), 0u) << "tank";
    }
}
} // namespace
