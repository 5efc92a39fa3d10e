/*
 * Spreads a stereo signal over eight channels and diffuses it through six steps, each of which
 * delays every channel by its own amount, mixes the eight with a butterfly of sums and
 * differences, and flips the polarity of some channels. DiffuserHalfLengths owns the steps, whose
 * lengths halve from 225 ms to about 7 ms, and runs them in order on a scratch buffer. It reads
 * channels 0 and 1 back out and blends them with the dry input. prepare() must run before
 * process(); until then each step leaves its block untouched.
 */
#include "effect/dsp/Diffuser.h"

#include <cmath>

namespace diffusion
{
// Channels not in the list keep their polarity.
DiffusionStep::DiffusionStep (double lengthMs, std::initializer_list<int> flippedChannels)
    : halfLengthMs (lengthMs)
{
    for (auto channel : flippedChannels)
        flipPolarity[(size_t) channel] = true;
}

void DiffusionStep::prepare (const juce::dsp::ProcessSpec& spec)
{
    delayLines.clear();

    // The step's length in samples, e.g. 225 ms at 48 kHz gives 10800.
    const auto length = spec.sampleRate * halfLengthMs * 0.001;
    const juce::dsp::ProcessSpec monoSpec { spec.sampleRate, spec.maximumBlockSize, 1 };

    for (int i = 0; i < numChannels; ++i)
    {
        // Channel i lags by i/16 of the length, so the taps spread evenly over its first half.
        channelDelays[(size_t) i] = (int) std::nearbyint (i * 0.5 * length * 0.125);
        // The line holds one sample more than its fixed delay, e.g. channel 7 of the 225 ms step
        // at 48 kHz lags round (7 × 675) = 4725 samples. Lines are rebuilt on every prepare, so a
        // new rate resizes them.
        auto* line = delayLines.add (new juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> (channelDelays[(size_t) i] + 1));
        line->prepare (monoSpec);
    }
}

void DiffusionStep::mixFrame (std::array<float, numChannels>& x) noexcept
{
    // Spans 1, 2 and 4 pair every channel with every other in three passes (a Hadamard butterfly),
    // so each output is a signed sum of all eight inputs.
    for (int span = 1; span < numChannels; span *= 2)
    {
        for (int start = 0; start < numChannels; start += 2 * span)
        {
            for (int i = start; i < start + span; ++i)
            {
                const auto a = x[(size_t) i];
                const auto b = x[(size_t) (i + span)];
                x[(size_t) i] = a + b;
                x[(size_t) (i + span)] = a - b;
            }
        }
    }

    constexpr float scale = 0.35355338f; // 1 / sqrt (8) keeps the mix orthonormal
    for (auto& value : x)
        value *= scale;
}

void DiffusionStep::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    // Skips the block, unchanged, if prepare() has not built the lines or the block has fewer than
    // eight channels.
    if (delayLines.size() < numChannels || block.getNumChannels() < (size_t) numChannels)
        return;

    const auto numSamples = (int) block.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = *delayLines.getUnchecked (c);
        // The clamp keeps the fixed delay inside the line even if it was sized for another rate.
        line.setDelay (juce::jlimit (0.0f, (float) line.getMaximumDelayInSamples(), (float) channelDelays[(size_t) c]));

        auto* samples = block.getChannelPointer ((size_t) c);
        for (int i = 0; i < numSamples; ++i)
        {
            line.pushSample (0, samples[i]);
            samples[i] = line.popSample (0);
        }
    }

    // The mix runs only after every channel has been delayed, so each frame combines samples that
    // lag by different amounts.
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
            frame[(size_t) c] = block.getSample (c, i);

        mixFrame (frame);

        for (int c = 0; c < numChannels; ++c)
            block.setSample (c, i, flipPolarity[(size_t) c] ? -frame[(size_t) c] : frame[(size_t) c]);
    }
}

DiffuserHalfLengths::DiffuserHalfLengths()
    : steps { DiffusionStep (225.0, { 0, 2, 4, 6 }),
              DiffusionStep (112.5, { 0, 3, 6 }),
              DiffusionStep (56.25, { 0, 4 }),
              DiffusionStep (28.125, { 0, 5 }),
              DiffusionStep (14.0625, { 0, 6 }),
              DiffusionStep (7.03125, { 0, 7 }) }
{
    // This rule sets the dry and wet gains to the squared sines of the mix.
    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::sin6dB);
    dryWetMixer.setWetMixProportion (wetMix);
}

void DiffuserHalfLengths::setWetMix (float proportion) noexcept
{
    wetMix = proportion;
    // The stored value keeps the caller's number; only the mixer sees it clamped to 0..1.
    dryWetMixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, proportion));
}

void DiffuserHalfLengths::prepare (const juce::dsp::ProcessSpec& spec)
{
    channelBuffer.clear();

    if (channelBuffer.getNumSamples() != (int) spec.maximumBlockSize || channelBuffer.getNumChannels() != DiffusionStep::numChannels)
    {
        channelBuffer.setSize (DiffusionStep::numChannels, (int) spec.maximumBlockSize);
        channelBuffer.clear();
    }

    for (auto& step : steps)
        step.prepare (spec);

    dryWetMixer.prepare (spec);
}

void DiffuserHalfLengths::process (juce::dsp::AudioBlock<float> block) noexcept
{
    // Samples beyond the prepared block size are left as they came in.
    const auto numSamples = std::min ((int) block.getNumSamples(), channelBuffer.getNumSamples());
    const auto numChannels = std::min ((int) block.getNumChannels(), 2);

    if (numSamples == 0 || numChannels == 0)
        return;

    block = block.getSubBlock (0, (size_t) numSamples).getSubsetChannelBlock (0, (size_t) numChannels);
    // Channels 2 to 7 stay silent going in, so the steps spread the stereo input across all eight.
    channelBuffer.clear (0, numSamples);

    // The dry copy must be taken before the block is overwritten with the wet result.
    dryWetMixer.pushDrySamples (block);

    for (int ch = 0; ch < numChannels; ++ch)
        channelBuffer.copyFrom (ch, 0, block.getChannelPointer ((size_t) ch), numSamples);

    auto work = juce::dsp::AudioBlock<float> (channelBuffer).getSubBlock (0, (size_t) numSamples);
    for (auto& step : steps)
        step.process (work);

    // Two of the eight outputs, lifted back to the level of the two that went in.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = block.getChannelPointer ((size_t) ch);
        const auto* in = channelBuffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            out[i] = in[i] * -2.0f;
    }

    dryWetMixer.mixWetSamples (block);
}
} // namespace diffusion
