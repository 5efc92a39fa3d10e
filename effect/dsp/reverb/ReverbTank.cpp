/*
 * Keeps one half of the plate tank ready between steps. prepare() turns the eleven lengths in
 * seconds into sample counts at the rate and sizes each line to twice its longest use. The setters
 * for decay and diffusion only raise a flag, which the Stepper checks at its next step.
 * pushSample() runs a single step through a Stepper and writes its state back. The whole-sample
 * read positions are cached and rebuilt only when the size changes.
 */
#include "effect/dsp/reverb/ReverbTank.h"

#include <algorithm>
#include <cmath>

ReverbTank::ReverbTank (const DelayTimes& delayTimes)
    : times (delayTimes)
{
}

void ReverbTank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
    // At 48000 Hz this is 29761 / 48000 ≈ 0.62, which setDamping() uses to scale its coefficient
    // to the rate.
    referenceRateRatio = referenceRate / sampleRate;
    const juce::dsp::ProcessSpec monoSpec { spec.sampleRate, spec.maximumBlockSize, 1 };

    for (auto* allpass : { &modulatedAllpass, &counterAllpass })
        allpass->prepare (spec.sampleRate);
    decayAllpass.prepare (spec.sampleRate);
    firstDelay.prepare (monoSpec);
    secondDelay.prepare (monoSpec);

    for (size_t i = 0; i < lengths.size(); ++i)
        lengths[i] = times.seconds[i] * sampleRate;

    // Twice the table length leaves room for the largest size scale and the modulation.
    modulatedAllpass.delayLine.setMaximumDelayInSamples ((int) (2.0f * lengths[0]));
    // The counter all-pass reads at lengths[0] scaled by counterModulationRatio, so its maximum
    // scales the same way.
    counterAllpass.delayLine.setMaximumDelayInSamples ((int) (2.0f * lengths[0] * counterModulationRatio));
    firstDelay.setMaximumDelayInSamples ((int) (2.0f * std::max ({ lengths[1], lengths[2], lengths[3], lengths[4] })));
    decayAllpass.delayLine.setMaximumDelayInSamples ((int) (2.0f * std::max ({ lengths[5], lengths[6], lengths[7] })));
    secondDelay.setMaximumDelayInSamples ((int) (2.0f * std::max ({ lengths[8], lengths[9], lengths[10] })));

    // The lengths have just changed with the rate, so the next step must rebuild the cached read
    // positions.
    readPositionsValid = false;
    // LockstepRing::of() asserts that each line's cursor stands at this shared count, masked by
    // the line's length.
    ringPosition = 0;
    modulatedMaximum = (float) modulatedAllpass.delayLine.getMaximumDelayInSamples();
    counterMaximum = (float) counterAllpass.delayLine.getMaximumDelayInSamples();

    outputHighpass.prepare (spec.sampleRate);
    outputHighpass.setCutoffFrequency (outputHighpassHz);

    // Damping depends on referenceRateRatio, so it is worked out again for the new rate. The gains
    // are set now rather than waiting for the flag.
    setDamping (damping);
    updateAllpassGains();
}

void ReverbTank::reset() noexcept
{
    for (auto* allpass : { &modulatedAllpass, &counterAllpass })
        allpass->reset();
    decayAllpass.reset();
    firstDelay.reset();
    secondDelay.reset();
    outputHighpass.reset();
    ringPosition = 0;
    dampingState = 0.0f;
    tankOutput = tapSumA = tapSumB = 0.0f;
}

void ReverbTank::setDecay (float gain) noexcept
{
    decayGain = gain;
    // Only flagged here; the next step exchanges the flag and updates the gains once, however many
    // setters ran before it.
    coefficientsChanged.store (true);
}

void ReverbTank::setDiffusion (float amount) noexcept
{
    diffusion = amount;
    coefficientsChanged.store (true);
}

void ReverbTank::updateAllpassGains() noexcept
{
    // A longer decay makes the decay all-pass denser and the input all-passes thinner.
    decayAllpass.setGain (juce::jlimit (0.25f, 0.5f, decayGain + 0.15f));
    // With decay 0.7 and diffusion 0.665 this gives 0.3 × 0.665 ≈ 0.2, while the decay gain line
    // above gives 0.85, held at 0.5.
    modulatedAllpass.setGain (juce::jlimit (0.0f, 1.0f, (1.0f - decayGain) * diffusion));
    counterAllpass.setGain (juce::jlimit (0.0f, 1.0f, (1.0f - decayGain) * diffusion * counterModulationRatio));
}

void ReverbTank::updateReadPositions (float size) noexcept
{
    const auto wholeSamples = [this, size] (const auto& line, size_t index)
    {
        // At 48 kHz lengths[1] is about 7182 samples; a size of 1.5 gives 10773, under the maximum
        // of 14364.
        return (int) juce::jlimit (0.0f, (float) line.getMaximumDelayInSamples(), lengths[index] * size);
    };

    for (size_t index = 1; index <= 4; ++index)
        readPositions[index] = wholeSamples (firstDelay, index);
    for (size_t index = 5; index <= 7; ++index)
        readPositions[index] = wholeSamples (decayAllpass.delayLine, index);
    for (size_t index = 8; index <= 10; ++index)
        readPositions[index] = wholeSamples (secondDelay, index);

    // Each line keeps the delay of its last, advancing read, as a read that sets it would.
    firstDelay.setDelay ((float) readPositions[1]);
    decayAllpass.delayLine.setDelay ((float) readPositions[5]);
    secondDelay.setDelay ((float) readPositions[8]);

    readPositionsSize = size;
    readPositionsValid = true;
}

void ReverbTank::pushSample (float input) noexcept
{
    Stepper stepper (*this);
    stepper.pushSample (input);
    // Writing back is needed, or the half's lines and filters would keep their state from before
    // this step.
    stepper.store();
}

void ReverbTank::snapToZero() noexcept
{
    outputHighpass.snapToZero();
    if (std::abs (dampingState) <= 1.0e-8f)
        dampingState = 0.0f;
}
