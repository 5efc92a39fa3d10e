#include "effect/dsp/LowMidCut.h"
#include "framework/processor/AvxClones.h"

void LowMidCut::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    shelf = juce::IIRCoefficients::makeLowShelf (spec.sampleRate, 500.0, 1.0, 0.67f);
    peak = juce::IIRCoefficients::makePeakFilter (spec.sampleRate, 600.0, 1.0, 0.75f);
    reset();
}

void LowMidCut::reset() noexcept
{
    v1 = {};
    v2 = {};
}

VK_AVX_CLONES
void LowMidCut::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto length = (int) block.getNumSamples();
    std::array<const float*, 2> c { shelf.coefficients, peak.coefficients };
    auto s1 = v1, s2 = v2;   // locals, so the stores to the block cannot alias them
    std::array<float*, 2> data { block.getChannelPointer (0), block.getChannelPointer (1) };

    for (int i = 0; i < length; ++i)
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto x = data[ch][i];
            for (size_t f = 0; f < 2; ++f)
            {
                const auto* k = c[f];
                const auto out = k[0] * x + s1[f][ch];
                s1[f][ch] = k[1] * x - k[3] * out + s2[f][ch];
                s2[f][ch] = k[2] * x - k[4] * out;
                x = out;
            }
            data[ch][i] = x;
        }
    }

    for (size_t f = 0; f < 2; ++f)
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            JUCE_SNAP_TO_ZERO (s1[f][ch]);
            JUCE_SNAP_TO_ZERO (s2[f][ch]);
        }
    }

    v1 = s1;
    v2 = s2;
}
