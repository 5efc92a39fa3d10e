#pragma once

#include "effect/dsp/FastMath.h"
#include "framework/processor/dsp/Tangent.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>

/** One step of a first-order topology-preserving low-pass (the arithmetic of
    juce::dsp::FirstOrderTPTFilter) with coefficient G = g / (1 + g), for a float or lanes of
    floats; the high-pass of the same step is x minus the result. */
template <typename Value>
VK_LANES_INLINE Value onePoleTptLowpass (Value x, Value G, Value& state) noexcept
{
    const auto v = G * (x - state);
    const auto y = v + state;
    state = y + v;
    return y;
}

/** First-order topology-preserving low- and high-pass with the arithmetic of
    juce::dsp::FirstOrderTPTFilter, defined here so that it inlines, and with a tan cheap
    enough to run every sample while a cutoff glides. One state per channel; the low-pass
    and the high-pass of a channel share it, as in JUCE's filter.
*/
template <size_t NumChannels>
struct FirstOrderTptFilter
{
    double radiansPerHz = juce::MathConstants<double>::pi / 44100.0;
    float cutoff = 1000.0f;
    float G = 0.0f;
    std::array<float, NumChannels> state {};

    /** Sets the rate, recomputes the coefficient for the current cutoff and clears the state. */
    void prepare (double sampleRate) noexcept
    {
        radiansPerHz = juce::MathConstants<double>::pi / sampleRate;
        setCutoffFrequency (cutoff);
        reset();
    }

    void setCutoffFrequency (float hz) noexcept
    {
        cutoff = hz;
        // The prewarp with a stored pi / rate and the inline tan agree with the library's
        // to far below float resolution.
        const auto g = (float) fastmath::tan (cutoff * radiansPerHz);
        G = g / (1 + g);
    }

    /** setCutoffFrequency() for two filters at once, with the same IEEE operations lane by
        lane and so the same coefficients: a pair of cutoffs gliding together then costs one
        chain of vector operations (and one division of each kind) instead of two. */
    static void setCutoffFrequencies (FirstOrderTptFilter& first, float firstHz,
                                      FirstOrderTptFilter& second, float secondHz) noexcept
    {
        first.cutoff = firstHz;
        second.cutoff = secondHz;

        using Pair = vkdsp::Lanes<double, 2>;
        const auto x = Pair ((double) firstHz, (double) secondHz) * Pair (first.radiansPerHz, second.radiansPerHz);
        const auto g = vkdsp::convert<float> (vkdsp::tangent (x));
        const auto coefficients = g / (vkdsp::Lanes<float, 2> (1.0f) + g);
        first.G = coefficients[0];
        second.G = coefficients[1];
    }

    void reset() noexcept { state = {}; }

    float lowpass (size_t channel, float x) noexcept { return onePoleTptLowpass (x, G, state[channel]); }

    float highpass (size_t channel, float x) noexcept { return x - lowpass (channel, x); }

    void snapToZero() noexcept
    {
        for (auto& s : state)
            juce::dsp::util::snapToZero (s);
    }
};
