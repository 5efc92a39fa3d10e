#pragma once

#include "framework/processor/dsp/Lanes.h"

namespace vkdsp
{
/** One topology-preserving state-variable stage (the arithmetic of
    juce::dsp::StateVariableTPTFilter) for a float or lanes of floats. The coefficients come
    with each call, so a filter whose cutoff glides passes a new pair every sample, and one
    held in locals keeps its state in registers. */
template <typename Value>
struct StateVariableStage
{
    struct Outputs
    {
        Value highPass, bandPass, lowPass;
    };

    Value s1 {}, s2 {};

    /** g is the prewarped cutoff, gPlusR2 that plus the damping term 2R, h the
        normaliser 1 / (1 + 2R g + g^2). */
    VK_LANES_INLINE Outputs process (Value input, Value g, Value gPlusR2, Value h) noexcept
    {
        const Value yHP = h * (input - s1 * gPlusR2 - s2);
        const Value yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const Value yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
        return { yHP, yBP, yLP };
    }

    void reset() noexcept { s1 = s2 = Value {}; }
};
} // namespace vkdsp
