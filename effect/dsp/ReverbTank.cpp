#include "effect/dsp/ReverbTank.h"

#include <algorithm>
#include <cmath>

ReverbTank::ReverbTank (const DelayTimes& delayTimes)
    : times (delayTimes)
{
}

void ReverbTank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
    const juce::dsp::ProcessSpec monoSpec { spec.sampleRate, spec.maximumBlockSize, 1 };

    for (auto* allpass : { &modulatedAllpass, &counterAllpass })
    {
        allpass->delayLine.prepare (monoSpec);
        allpass->sampleRate = sampleRate;
    }

    decayAllpass.delayLine.prepare (monoSpec);
    decayAllpass.sampleRate = sampleRate;
    firstDelay.prepare (monoSpec);
    secondDelay.prepare (monoSpec);

    for (size_t i = 0; i < lengths.size(); ++i)
        lengths[i] = times.seconds[i] * sampleRate;

    // Twice the table length leaves room for the largest size scale and the modulation.
    modulatedAllpass.delayLine.setMaximumDelayInSamples ((int) (2.0f * lengths[0]));
    counterAllpass.delayLine.setMaximumDelayInSamples ((int) (2.0f * lengths[0] * counterModulationRatio));
    firstDelay.setMaximumDelayInSamples ((int) (2.0f * std::max ({ lengths[1], lengths[2], lengths[3], lengths[4] })));
    decayAllpass.delayLine.setMaximumDelayInSamples ((int) (2.0f * std::max ({ lengths[5], lengths[6], lengths[7] })));
    secondDelay.setMaximumDelayInSamples ((int) (2.0f * std::max ({ lengths[8], lengths[9], lengths[10] })));

    readPositionsValid = false;

    outputHighpass.prepare (spec.sampleRate);
    outputHighpass.setCutoffFrequency (outputHighpassHz);

    setDamping (damping);
    updateAllpassGains();
}

void ReverbTank::setDecay (float gain) noexcept
{
    decayGain = gain;
    coefficientsChanged.store (true);
}

void ReverbTank::setDiffusion (float amount) noexcept
{
    diffusion = amount;
    coefficientsChanged.store (true);
}

void ReverbTank::setOutputHighpass (float hz) noexcept
{
    outputHighpassHz = hz;
    outputHighpass.setCutoffFrequency (hz);
}

void ReverbTank::setDamping (float amount) noexcept
{
    damping = amount;
    // Past 1 the one-pole would grow without bound (amounts above about 0.88 at 24 kHz);
    // held at 1 it only stops letting new signal through.
    dampingCoefficient = juce::jmin (1.0f, (referenceRate / sampleRate) * amount * amount);

    modulatedAllpass.setDampingAmount (amount);
    counterAllpass.setDampingAmount (amount);
    decayAllpass.setDampingAmount (amount);
}

void ReverbTank::updateAllpassGains() noexcept
{
    // A longer decay makes the decay all-pass denser and the input all-passes thinner.
    decayAllpass.gain = juce::jlimit (0.25f, 0.5f, decayGain + 0.15f);
    modulatedAllpass.gain = juce::jlimit (0.0f, 1.0f, (1.0f - decayGain) * diffusion);
    counterAllpass.gain = juce::jlimit (0.0f, 1.0f, (1.0f - decayGain) * diffusion * counterModulationRatio);
}

void ReverbTank::updateReadPositions (float size) noexcept
{
    const auto wholeSamples = [this, size] (const auto& line, size_t index)
    {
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
    const auto size = sizeScale;
    const auto modulationSamples = modulation * sampleRate;
    const auto decay = decayGain;

    tapSumA = 0.0f;
    tapSumB = 0.0f;

    // A plain load first: the exchange is a locked read-modify-write on every step, and the
    // flag is set only while a setting glides.
    if (coefficientsChanged.load (std::memory_order_relaxed) && coefficientsChanged.exchange (false))
        updateAllpassGains();

    if (! readPositionsValid || size != readPositionsSize)
        updateReadPositions (size);

    modulatedAllpass.setDelay ((lengths[0] + modulationSamples) * size);
    auto signal = modulatedAllpass.processSample (input);

    firstDelay.pushSample (0, signal);
    tapSumA += 0.6f * firstDelay.popWholeSample (0, readPositions[2], false);
    tapSumA += 0.6f * firstDelay.popWholeSample (0, readPositions[3], false);
    tapSumB -= 0.6f * firstDelay.popWholeSample (0, readPositions[4], false);
    signal = firstDelay.popWholeSample (0, readPositions[1]);

    dampingState = dampingCoefficient * dampingState + (1.0f - dampingCoefficient) * signal;
    signal = dampingState * decay;

    // Worked out here rather than by processSample() so the taps can read its line; its
    // output takes the raw delayed sample, the damped one only feeds back.
    {
        auto& allpass = decayAllpass;
        auto& line = allpass.delayLine;
        allpass.lastInput = signal;
        line.pushSample (0, signal + allpass.feedbackTerm);
        tapSumA -= 0.6f * line.popWholeSample (0, readPositions[6], false);
        tapSumB -= 0.6f * line.popWholeSample (0, readPositions[7], false);
        const auto delayed = line.popWholeSample (0, readPositions[5]);
        const auto a = allpass.smoothing;
        const auto damped = (1.0f - a) * delayed + a * allpass.state;
        allpass.state = damped;
        allpass.lastOutput = damped;
        allpass.feedbackTerm = -allpass.gain * damped;
        signal = delayed + allpass.gain * allpass.lastInput;
    }

    counterAllpass.setDelay ((lengths[0] - modulationSamples) * size * counterModulationRatio);
    signal = counterAllpass.processSample (signal);

    secondDelay.pushSample (0, signal);
    tapSumA += 0.6f * secondDelay.popWholeSample (0, readPositions[9], false);
    tapSumB -= 0.6f * secondDelay.popWholeSample (0, readPositions[10], false);
    signal = secondDelay.popWholeSample (0, readPositions[8]);

    tankOutput = outputHighpass.highpass (0, signal * decay);
}

void ReverbTank::snapToZero() noexcept
{
    outputHighpass.snapToZero();
    if (std::abs (dampingState) <= 1.0e-8f)
        dampingState = 0.0f;
}
