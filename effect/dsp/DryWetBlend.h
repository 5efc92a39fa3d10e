#pragma once

#include "effect/dsp/DryWetGains.h"

#include <juce_dsp/juce_dsp.h>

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

    DryWetBlend() { reset(); }

    void setMixingRule (Rule newRule) noexcept { gains.setRule (newRule); }
    void setWetMixProportion (float newProportion) noexcept { gains.setWetProportion (newProportion); }

    /** Allocates room for a block of the prepared size. */
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        dry.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize, false, false, true);
        reset();
    }

    /** Ends any ramp: both gains sit at their targets. */
    void reset() noexcept
    {
        gains.reset (sampleRate);
        pushedSamples = 0;
    }

    /** True when mixing would return the wet signal as it is (for finite dry samples). */
    bool isFullyWet() const noexcept { return gains.isFullyWet(); }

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
        if (! gains.isRamping())
        {
            const auto wetLevel = gains.wetTarget(), dryLevel = gains.dryTarget();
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
                const auto wetLevel = gains.nextWet(), dryLevel = gains.nextDry();
                for (int ch = 0; ch < channels; ++ch)
                    block.getChannelPointer ((size_t) ch)[i] = block.getChannelPointer ((size_t) ch)[i] * wetLevel
                                                               + dry.getReadPointer (ch)[i] * dryLevel;
            }
        }
        pushedSamples = 0;
    }

private:
    DryWetGains gains;
    juce::AudioBuffer<float> dry;
    int pushedSamples = 0;
    double sampleRate = 44100.0;
};
