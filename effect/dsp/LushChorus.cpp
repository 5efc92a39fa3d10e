#include "effect/dsp/LushChorus.h"

#include <array>
#include <cmath>

LushChorus::LushChorus()
{
    for (int i = 0; i < numVoices; ++i)
    {
        const int k = i % 3;
        voices[(size_t) i] = fastmath::SineOscillator ((float) (k - 1) * 3.1415927f * 0.333f);
    }
}

void LushChorus::update() noexcept
{
    constexpr int voiceOrder[] = { 0, 3, 1, 4, 2, 5 };
    for (auto index : voiceOrder)
        voices[(size_t) index].setFrequency (index < 3 ? fastRate : slowRate);

    depthSmoother.setTargetValue (depthMs);
    baseDelaySmoother.setTargetValue (std::max (baseDelayMs, fastAmount + slowAmount));
    const auto mix = juce::jlimit (0.0f, 1.0f, wetMix);
    dryGain.setTargetValue (1.0f - mix);
    wetGain.setTargetValue (mix);
}

void LushChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    sampleRateFloat = (float) spec.sampleRate;

    const auto maxDelay = (int) std::ceil (spec.sampleRate * 120.0 / 1000.0);
    const juce::dsp::ProcessSpec monoSpec { spec.sampleRate, spec.maximumBlockSize, 1 };

    delayLines.clear();
    for (int i = 0; i < numLines; ++i)
        delayLines.add (new RingDelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> (maxDelay))->prepare (monoSpec);

    for (auto& voice : voices)
        voice.prepare (spec.sampleRate);

    delayBuffer.setSize (numLines, (int) spec.maximumBlockSize);
    delayBuffer.clear();
    writtenLength = 0;
    voiceBuffer.setSize (numVoices, (int) spec.maximumBlockSize);
    gainBuffer.setSize (2, (int) spec.maximumBlockSize);

    // A blend set before preparing takes effect at once, as a fresh setting does after a reset.
    update();
    for (auto* gain : { &dryGain, &wetGain })
        gain->reset (spec.sampleRate, 0.05);
    for (auto& voice : voices)
        voice.reset();
    for (auto* line : delayLines)
        line->reset();

    const auto rampSteps = (int) std::floor (0.05 * spec.sampleRate);
    depthSmoother.reset (rampSteps);
    baseDelaySmoother.reset (rampSteps);
}

void LushChorus::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (delayLines.size() < numLines)
        return;

    const auto numSamples = std::min ((int) block.getNumSamples(), delayBuffer.getNumSamples());
    if (numSamples == 0)
        return;

    block = block.getSubBlock (0, (size_t) numSamples);

    // Every row is written over the block's length below, so only what an earlier, longer
    // block left beyond it needs clearing to leave the rows as a full clear would.
    if (writtenLength > numSamples)
        delayBuffer.clear (numSamples, writtenLength - numSamples);
    writtenLength = numSamples;

    const auto perMs = sampleRateFloat * 0.001f;
    std::array<float*, numLines> delays {};
    for (size_t line = 0; line < (size_t) numLines; ++line)
        delays[line] = delayBuffer.getWritePointer ((int) line);

    // The six phase recurrences step together from local copies so, being independent,
    // they overlap in time; their sines are then worked out in one vectorised pass.
    auto voice = voices;
    std::array<float*, numVoices> sines {};
    for (size_t v = 0; v < (size_t) numVoices; ++v)
        sines[v] = voiceBuffer.getWritePointer ((int) v);

    for (int i = 0; i < numSamples; ++i)
        for (size_t v = 0; v < (size_t) numVoices; ++v)
            sines[v][i] = voice[v].nextArgument();

    voices = voice;

    for (auto* row : sines)
        for (int i = 0; i < numSamples; ++i)
            row[i] = fastmath::SineOscillator::sineOf (row[i]);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto base = baseDelaySmoother.getNextValue();
        const auto depth = depthSmoother.getNextValue();

        for (size_t v = 0; v < 3; ++v)
        {
            const auto fast = sines[v][i];
            const auto slow = sines[v + 3][i];
            const auto delay = (slow * slowAmount * depth + fast * fastAmount * depth + base) * perMs;
            delays[v][i] = std::max (1.0f, delay);
        }

        delays[3][i] = delays[0][i];
    }

    // While a gain ramps it takes a step a sample, shared by every channel.
    const auto ramping = dryGain.isSmoothing() || wetGain.isSmoothing();
    auto* dryGains = gainBuffer.getWritePointer (0);
    auto* wetGains = gainBuffer.getWritePointer (1);
    if (ramping)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            dryGains[i] = dryGain.getNextValue();
            wetGains[i] = wetGain.getNextValue();
        }
    }
    const auto dryLevel = dryGain.getTargetValue();
    const auto wetLevel = wetGain.getTargetValue();

    // Products of wet and dry first, then their sum, as the mixer forms them.
    const auto blend = [&] (int i, float wet, float dry)
    {
        return ramping ? wet * wetGains[i] + dry * dryGains[i]
                       : wet * wetLevel + dry * dryLevel;
    };

    const auto numChannels = std::min ((int) block.getNumChannels(), 2);
    for (int c = 0; c < numChannels; ++c)
    {
        auto& lineA = *delayLines.getUnchecked (2 * c);
        auto& lineB = *delayLines.getUnchecked (2 * c + 1);
        const auto* delaysA = delayBuffer.getReadPointer (2 * c);
        const auto* delaysB = delayBuffer.getReadPointer (2 * c + 1);
        const auto maxA = (float) lineA.getMaximumDelayInSamples();
        const auto maxB = (float) lineB.getMaximumDelayInSamples();
        auto* samples = block.getChannelPointer ((size_t) c);

        // Both lines step from local cursors; each delay is held and split as the line's own
        // setDelay() would, and the lines take the last delays so they end as if set each step.
        auto cursorA = lineA.getCursor (0);
        auto cursorB = lineB.getCursor (0);
        float delayA = lineA.getDelay(), delayB = lineB.getDelay();

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            cursorA.push (x);
            delayA = juce::jlimit (0.0f, maxA, delaysA[i]);
            cursorB.push (x);
            delayB = juce::jlimit (0.0f, maxB, delaysB[i]);
            const auto wholeA = static_cast<int> (delayA);
            const auto wholeB = static_cast<int> (delayB);
            const auto wet = cursorA.pop (wholeA, delayA - (float) wholeA) + cursorB.pop (wholeB, delayB - (float) wholeB);
            samples[i] = blend (i, wet, x);
        }

        lineA.setCursor (0, cursorA);
        lineB.setCursor (0, cursorB);
        lineA.setDelay (delayA);
        lineB.setDelay (delayB);
    }

    // Channels past the second have no lines: their wet signal is the dry one.
    for (int c = numChannels; c < (int) block.getNumChannels(); ++c)
    {
        auto* samples = block.getChannelPointer ((size_t) c);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = blend (i, samples[i], samples[i]);
    }
}
