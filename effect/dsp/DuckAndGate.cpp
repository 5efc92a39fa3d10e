/*
 * Gates the chain's input and then ducks and gates its wet output, both driven by level followers.
 * processInput() follows the block's first two channels and stores each sample's input envelope
 * and gate amount in rows. processOutput() reads those rows back for each stretch of the same
 * block, so it must be called after processInput() with offsets that stay inside that block. The
 * duck and gate amounts glide linearly over 0.1 s.
 */
#include "effect/dsp/DuckAndGate.h"
#include "effect/dsp/ChainMapping.h"
#include "framework/processor/AvxClones.h"

#include <cmath>

DuckAndGate::DuckAndGate()
{
    // The peak and RMS followers of the input are added together; the wet follower only tracks
    // peaks.
    inputPeakFollower.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
    inputRmsFollower.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::RMS);
    wetFollower.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);

    inputPeakFollower.setAttackTime (15.0f);
    inputRmsFollower.setAttackTime (30.0f);
    wetFollower.setAttackTime (15.0f);
}

void DuckAndGate::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The glide length in samples, e.g. 4800 at 48 kHz. The following call ends any glide in
    // progress at its target.
    const auto rampSteps = (int) std::floor (spec.sampleRate * glideSeconds);
    for (auto* smoother : { &duckSmoother, &gateSmoother })
    {
        smoother->reset (rampSteps);
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    }

    const auto blockSize = (int) spec.maximumBlockSize;
    // Resizes only when the shape changes, so a repeated prepare with the same block size does not
    // allocate.
    if (rows.getNumChannels() != 2 || rows.getNumSamples() != blockSize)
        rows.setSize (2, blockSize);

    const juce::dsp::ProcessSpec followerSpec { spec.sampleRate, spec.maximumBlockSize, 1 };
    for (auto* follower : { &inputPeakFollower, &inputRmsFollower, &wetFollower })
        follower->prepare (followerSpec);
}

void DuckAndGate::reset() noexcept
{
    for (auto* follower : { &inputPeakFollower, &inputRmsFollower, &wetFollower })
        follower->reset();
    for (auto* smoother : { &duckSmoother, &gateSmoother })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
}

void DuckAndGate::setBeatLength (float secondsPerBeat) noexcept
{
    // At 120 bpm (0.5 s a beat) the releases come to 250 ms, 500 ms and 1000 ms.
    const auto releases = chain::followerReleasesFor (secondsPerBeat);
    inputPeakFollower.setReleaseTime (releases.inputPeakMs);
    inputRmsFollower.setReleaseTime (releases.inputRmsMs);
    wetFollower.setReleaseTime (releases.wetPeakMs);
}

void DuckAndGate::processInput (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = juce::jmin ((int) block.getNumSamples(), rows.getNumSamples());
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    auto* envelope = rows.getWritePointer (0);
    auto* gate = rows.getWritePointer (1);
    float largestGate = 0.0f;

    for (int n = 0; n < numSamples; ++n)
    {
        // Both followers see the mono sum, and halving each output scales the sum back to one
        // channel's level.
        const auto sum = left[n] + right[n];
        const auto rmsLevel = 0.5f * inputRmsFollower.processSample (sum);
        const auto peakLevel = 0.5f * inputPeakFollower.processSample (sum);
        envelope[n] = peakLevel + rmsLevel;
        // The gate glide advances every sample, even while nothing is gated, so it stays in step
        // with the samples that processOutput() later reads.
        gate[n] = gateSmoother.getNextValue();
        largestGate = juce::jmax (largestGate, std::abs (gate[n]));
    }

    // The gain pass is skipped only when the gate is zero throughout the block. With gate 1 and
    // envelope 0.2, the opening is 0.3, so the gain is 0.3.
    if (largestGate > 0.0f)
    {
        for (int n = 0; n < numSamples; ++n)
        {
            const auto gain = chain::gateGain (gate[n], envelope[n]);
            left[n] *= gain;
            right[n] *= gain;
        }
    }
}

VK_AVX_CLONES
void DuckAndGate::processOutput (juce::dsp::AudioBlock<float>& stretch, int start) noexcept
{
    auto* left = stretch.getChannelPointer (0);
    auto* right = stretch.getChannelPointer (1);
    const auto length = (int) stretch.getNumSamples();
    // start indexes the rows that processInput() filled, so a stretch must not run past the
    // samples that call covered.
    const auto* envelope = rows.getReadPointer (0) + start;
    const auto* gate = rows.getReadPointer (1) + start;

    for (int n = 0; n < length; ++n)
    {
        const auto duck = duckSmoother.getNextValue();

        if (duck > 0.0f)
        {
            // For example, duck 0.4 gives a gain of 0.7 at envelope 1 and 1.1 at envelope 0.
            const auto gain = chain::duckGain (duck, envelope[n]);
            left[n] *= gain;
            right[n] *= gain;
        }

        // The wet follower always runs so the output gate opens on the reverb's own level,
        // not on the input's, and never lags behind when the gate is switched on.
        const auto wetLevel = wetFollower.processSample (left[n] + right[n]);

        // The output gate reuses the input pass's gliding gate amount, sample for sample.
        if (gate[n] > 0.0f)
        {
            const auto gain = chain::gateGain (gate[n], wetLevel);
            left[n] *= gain;
            right[n] *= gain;
        }
    }
}
