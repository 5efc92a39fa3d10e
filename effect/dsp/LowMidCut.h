#pragma once

#include "framework/processor/dsp/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

/** Two gentle fixed cuts in the low mids (a shelf at 500 Hz, a peak at 600 Hz) that keep them
    from piling up once diffusion and the tanks have smeared them. Stereo, in place.

    The arithmetic is juce::IIRFilter's (transposed direct form II, states snapped to zero at
    the end of each block), shelf then peak on each channel.
*/
class LowMidCut
{
public:
    /** Designs both filters for the prepared rate and clears their states. */
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    void reset() noexcept;

    /** Filters the first two channels of the block. */
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    const juce::IIRCoefficients& getShelfCoefficients() const noexcept { return shelf; }
    const juce::IIRCoefficients& getPeakCoefficients() const noexcept  { return peak; }

private:
    using Cascade = vkdsp::BiquadCascade<float, 2>;   // shelf, then peak

    juce::IIRCoefficients shelf, peak;
    std::array<Cascade, 2> channels;
};
