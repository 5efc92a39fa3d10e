/*
 * Designs a fixed low shelf and a peak filter for the prepared rate, loads them into each
 * channel's two-section cascade, then filters the block's first two channels in place and flushes
 * tiny filter states after each block.
 */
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
    // The block must hold at least two channels, since both pointers are taken without a check.
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    Cascade::processStereo (channels[0], channels[1], left, right, length);

    for (auto& cascade : channels)
        cascade.snapToZero();
}
