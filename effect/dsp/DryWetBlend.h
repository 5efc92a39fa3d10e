#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

/** juce::dsp::DryWetMixer without wet latency, for a block that pushes its dry samples and
    then mixes the same number of wet ones: the same mixing rules, the same gains with their
    50 ms linear ramps, the same arithmetic (wet x wet gain + dry x dry gain), so the same
    numbers, kept inline.

    Unlike the library's mixer it can tell when it is fully wet and settled; its owner may
    then skip both calls, since the blend would hand back the wet signal unchanged.
*/
class DryWetBlend
{
public:
    using Rule = juce::dsp::DryWetMixingRule;

    DryWetBlend() { update(); reset(); }

    void setMixingRule (Rule newRule) noexcept
    {
        rule = newRule;
        update();
    }

    void setWetMixProportion (float newProportion) noexcept
    {
        mix = juce::jlimit (0.0f, 1.0f, newProportion);
        update();
    }

    /** Allocates room for a block of the spec's size. */
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        dry.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize, false, false, true);
        update();
        reset();
    }

    /** Ends any ramp: both gains sit at their targets. */
    void reset() noexcept
    {
        dryGain.reset (sampleRate, 0.05);
        wetGain.reset (sampleRate, 0.05);
        pushedSamples = 0;
    }

    /** True when mixing would return the wet signal as it is (for finite dry samples). */
    bool isFullyWet() const noexcept
    {
        return ! dryGain.isSmoothing() && ! wetGain.isSmoothing()
               && dryGain.getTargetValue() == 0.0f && wetGain.getTargetValue() == 1.0f;
    }

    /** Keeps up to the prepared block size of dry samples for the next mixWetSamples(). */
    void pushDrySamples (juce::dsp::AudioBlock<const float> drySamples) noexcept
    {
        pushedSamples = juce::jmin ((int) drySamples.getNumSamples(), dry.getNumSamples());
        const auto channels = juce::jmin ((int) drySamples.getNumChannels(), dry.getNumChannels());
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::copy (dry.getWritePointer (ch), drySamples.getChannelPointer ((size_t) ch), pushedSamples);
    }

    /** Blends the block (wet) with the dry samples pushed last, sample by sample. */
    void mixWetSamples (juce::dsp::AudioBlock<float> block) noexcept
    {
        const auto n = juce::jmin ((int) block.getNumSamples(), pushedSamples);
        const auto channels = juce::jmin ((int) block.getNumChannels(), dry.getNumChannels());
        const bool ramping = dryGain.isSmoothing() || wetGain.isSmoothing();

        if (! ramping)
        {
            const auto wetLevel = wetGain.getTargetValue(), dryLevel = dryGain.getTargetValue();
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* wet = block.getChannelPointer ((size_t) ch);
                const auto* drySample = dry.getReadPointer (ch);
                for (int i = 0; i < n; ++i)
                    wet[i] = wet[i] * wetLevel + drySample[i] * dryLevel;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const auto wetLevel = wetGain.getNextValue(), dryLevel = dryGain.getNextValue();
                for (int ch = 0; ch < channels; ++ch)
                    block.getChannelPointer ((size_t) ch)[i] = block.getChannelPointer ((size_t) ch)[i] * wetLevel
                                                               + dry.getReadPointer (ch)[i] * dryLevel;
            }
        }
        pushedSamples = 0;
    }

private:
    void update() noexcept
    {
        constexpr double halfPi = 0.5 * juce::MathConstants<double>::pi;
        float dryValue, wetValue;
        switch (rule)
        {
            case Rule::balanced:
                dryValue = 2.0f * juce::jmin (0.5f, 1.0f - mix);
                wetValue = 2.0f * juce::jmin (0.5f, mix);
                break;
            case Rule::linear:
                dryValue = 1.0f - mix;
                wetValue = mix;
                break;
            case Rule::sin3dB:
                dryValue = (float) std::sin (halfPi * (1.0 - mix));
                wetValue = (float) std::sin (halfPi * mix);
                break;
            case Rule::sin4p5dB:
                dryValue = (float) std::pow (std::sin (halfPi * (1.0 - mix)), 1.5);
                wetValue = (float) std::pow (std::sin (halfPi * mix), 1.5);
                break;
            case Rule::sin6dB:
                dryValue = (float) std::pow (std::sin (halfPi * (1.0 - mix)), 2.0);
                wetValue = (float) std::pow (std::sin (halfPi * mix), 2.0);
                break;
            case Rule::squareRoot3dB:
                dryValue = std::sqrt (1.0f - mix);
                wetValue = std::sqrt (mix);
                break;
            case Rule::squareRoot4p5dB:
                dryValue = (float) std::pow (std::sqrt (1.0 - mix), 1.5);
                wetValue = (float) std::pow (std::sqrt (mix), 1.5);
                break;
            default:
                dryValue = juce::jmin (0.5f, 1.0f - mix);
                wetValue = juce::jmin (0.5f, mix);
                break;
        }
        dryGain.setTargetValue (dryValue);
        wetGain.setTargetValue (wetValue);
    }

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryGain, wetGain;
    juce::AudioBuffer<float> dry;
    int pushedSamples = 0;
    float mix = 1.0f;
    Rule rule = Rule::linear;
    double sampleRate = 44100.0;
};
