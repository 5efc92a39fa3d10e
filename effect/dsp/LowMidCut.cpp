#include "effect/dsp/LowMidCut.h"
#include "framework/processor/AvxClones.h"

void LowMidCut::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    shelf = juce::IIRCoefficients::makeLowShelf (spec.sampleRate, 500.0, 1.0, 0.67f);
    peak = juce::IIRCoefficients::makePeakFilter (spec.sampleRate, 600.0, 1.0, 0.75f);

    for (auto& cascade : channels)
    {
        cascade.sections[0].setCoefficients (shelf.coefficients);
        cascade.sections[1].setCoefficients (peak.coefficients);
    }

    reset();
}

void LowMidCut::reset() noexcept
{
    for (auto& cascade : channels)
        cascade.reset();
}

VK_AVX_CLONES
void LowMidCut::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto length = (int) block.getNumSamples();
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    // The cascades run from local copies, so the stores to the block cannot alias their
    // coefficients and states; the two channels' recursions overlap in one loop.
    auto l = channels[0], r = channels[1];

    for (int i = 0; i < length; ++i)
    {
        left[i] = l.process (left[i]);
        right[i] = r.process (right[i]);
    }

    l.snapToZero();
    r.snapToZero();
    channels = { l, r };
}
