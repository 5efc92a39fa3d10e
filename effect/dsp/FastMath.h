#pragma once

/** Inline replacements for library calls the effect makes once a sample or more: tan and
    sin (gliding filter cutoffs, oscillators) and juce::Random's floats (noise). The tan and
    sin are evaluated in double and are far more accurate than the float they usually feed,
    so rounding the result to float almost always gives the same value as the library would;
    the random floats are the library's very numbers.
*/
#include "framework/processor/dsp/Sine.h"
#include "framework/processor/dsp/Tangent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <limits>

namespace fastmath
{
/** tan (x) for 0 <= x < pi/2 (a bilinear prewarp below Nyquist), within about 1e-15
    relative: the shared tangent kernel for one value. */
inline double tan (double x) noexcept      { return vkdsp::tangent (x); }

/** sin (x) for |x| <= 3 pi / 2, within about 1e-9 absolute: the shared sine kernel for one
    value. Branch-free, so a loop over several oscillators vectorises. */
inline double sin (double x) noexcept      { return vkdsp::sine (x); }

/** juce::Random's generator and nextFloat(), inline, stepping a copy of a Random's seed over a
    run of samples and handed back after it: the same numbers without a library call per draw. */
struct InlineRandom
{
    InlineRandom() = default;
    explicit InlineRandom (const juce::Random& source) noexcept : seed (source.getSeed()) {}
    void storeInto (juce::Random& target) const noexcept { target.setSeed (seed); }

    float nextFloat() noexcept
    {
        seed = (juce::int64) ((((juce::uint64) seed) * 0x5deece66dLL + 11) & 0xffffffffffffLL);
        const auto bits = (juce::uint32) (int) (seed >> 16);
        const auto result = static_cast<float> (bits) / (static_cast<float> (std::numeric_limits<juce::uint32>::max()) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

    juce::int64 seed = 0;
};

/** The phase of juce::dsp::Oscillator<float>, stepped exactly as it steps it (frequency
    smoothed linearly over 50 ms, a float phase wrapped at 2 pi, the generator fed the phase
    before the step minus pi), so an inline generator can replace its std::function. */
class OscillatorPhase
{
public:
    void setFrequency (float hz, bool force = false) noexcept
    {
        if (force)
            frequency.setCurrentAndTargetValue (hz);
        else
            frequency.setTargetValue (hz);
    }

    float getFrequency() const noexcept         { return frequency.getTargetValue(); }

    void prepare (double rate) noexcept
    {
        sampleRate = (float) rate;
        haveSteadyIncrement = false;
        reset();
    }

    void reset() noexcept
    {
        phase = 0.0f;
        if (sampleRate > 0)
            frequency.reset (sampleRate, 0.05);
    }

    /** What the generator sees this sample, in -pi..pi. */
    float next() noexcept
    {
        constexpr auto twoPi = juce::MathConstants<float>::twoPi;
        // A steady frequency gives the same increment every sample: work it out once
        // rather than dividing each time (the same expression, so the same value).
        float increment;
        if (frequency.isSmoothing())
        {
            increment = twoPi * frequency.getNextValue() / sampleRate;
            haveSteadyIncrement = false;
        }
        else
        {
            const auto hz = frequency.getTargetValue();
            if (! haveSteadyIncrement || hz != steadyIncrementFor)
            {
                steadyIncrement = twoPi * hz / sampleRate;
                steadyIncrementFor = hz;
                haveSteadyIncrement = true;
            }
            increment = steadyIncrement;
        }
        const auto last = phase;
        auto next = last + increment;
        while (next >= twoPi)
            next -= twoPi;
        phase = next;
        return last - juce::MathConstants<float>::pi;
    }

private:
    juce::SmoothedValue<float> frequency { 440.0f };
    float sampleRate = 48000.0f;
    float phase = 0.0f;
    float steadyIncrement = 0.0f;
    float steadyIncrementFor = 0.0f;    // the frequency steadyIncrement belongs to
    bool haveSteadyIncrement = false;
};

/** juce::dsp::Oscillator<float> with sin (x + phaseOffset) as its generator, without the
    std::function call and the library sine per sample. */
class SineOscillator : public OscillatorPhase
{
public:
    SineOscillator() = default;
    explicit SineOscillator (float offset) noexcept : phaseOffset (offset) {}

    float processSample() noexcept              { return sineOf (nextArgument()); }

    /** The two halves of processSample(), for callers that step several oscillators and
        then turn a whole run of arguments into sines in one vectorised loop. */
    float nextArgument() noexcept               { return next() + phaseOffset; }
    static float sineOf (float argument) noexcept { return (float) fastmath::sin ((double) argument); }

private:
    float phaseOffset = 0.0f;
};
} // namespace fastmath
