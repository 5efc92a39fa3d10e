#include "effect/dsp/FastMath.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
struct Range
{
    double from, to;
};

// Prewarp arguments pi * f / fs from a few hertz up to just past 0.47 of the rate: the
// cutoffs the filters glide through at every rate they run at.
TEST (FastMath, TanStaysWithinOnePartPerMillionOverThePrewarpRange)
{
    for (auto range : { Range { 1.0e-7, 1.0e-3 }, Range { 1.0e-3, 0.78 }, Range { 0.78, 0.79 }, Range { 0.79, 1.5 } })
    {
        constexpr int steps = 200000;
        double worst = 0.0;
        int floatMismatches = 0;

        for (int i = 0; i <= steps; ++i)
        {
            const auto x = range.from + (range.to - range.from) * i / steps;
            const auto expected = std::tan (x);
            const auto actual = fastmath::tan (x);
            worst = std::max (worst, std::abs (actual - expected) / expected);
            floatMismatches += (float) actual != (float) expected ? 1 : 0;
        }

        EXPECT_LT (worst, 1.0e-6) << range.from << ".." << range.to;
        // Far tighter in fact, so the float coefficients it feeds come out the same.
        EXPECT_LT (worst, 1.0e-11) << range.from << ".." << range.to;
        EXPECT_LE (floatMismatches, steps / 10000) << range.from << ".." << range.to;
    }
}

// An oscillator's phase minus pi plus a voice offset of up to a third of pi either way.
TEST (FastMath, SinStaysWithinTwoTenMillionthsOverTheOscillatorRange)
{
    for (auto range : { Range { -4.72, -1.5 }, Range { -1.5, 1.5 }, Range { 1.5, 4.72 } })
    {
        constexpr int steps = 400000;
        double worst = 0.0, worstFloat = 0.0;

        for (int i = 0; i <= steps; ++i)
        {
            const auto x = range.from + (range.to - range.from) * i / steps;
            worst = std::max (worst, std::abs (fastmath::sin (x) - std::sin (x)));

            const auto xf = (float) x;
            worstFloat = std::max (worstFloat, (double) std::abs ((float) fastmath::sin (xf) - std::sin (xf)));
        }

        EXPECT_LT (worst, 1.0e-9) << range.from << ".." << range.to;
        EXPECT_LE (worstFloat, 2.0e-7) << range.from << ".." << range.to;
    }
}
} // namespace

namespace
{
struct OscillatorCase
{
    double sampleRate;
    float offset;
    float startHz, glideHz;   // set after the start, then glided to at the half-way point
};

/** Runs the inline oscillator beside a juce::dsp::Oscillator with the library sine for a
    minute, through a frequency glide, and expects the same waveform within 2e-7: the phases
    step identically, so only the sine itself may differ. */
TEST (FastMath, SineOscillatorFollowsTheJuceOscillatorForAMinute)
{
    // The chorus's fast and slow voices with their offsets, and the echo's slow sweep.
    const OscillatorCase cases[] = {
        { 48000.0, -3.1415927f * 0.333f, 5.1f, 7.3f },
        { 48000.0, 0.0f, 1.0f, 0.5f },
        { 48000.0, 3.1415927f * 0.333f, 1.0f, 1.51f },
        { 96000.0, 0.0f, 0.01f, 0.51f },
    };

    for (const auto& c : cases)
    {
        juce::dsp::Oscillator<float> reference ([offset = c.offset] (float x) { return std::sin (x + offset); });
        fastmath::SineOscillator oscillator (c.offset);

        const juce::dsp::ProcessSpec spec { c.sampleRate, 512, 1 };
        reference.prepare (spec);
        oscillator.prepare (c.sampleRate);
        reference.setFrequency (c.startHz);
        oscillator.setFrequency (c.startHz);

        const auto numSamples = (int) (60.0 * c.sampleRate);
        float worst = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            if (i == numSamples / 2)
            {
                reference.setFrequency (c.glideHz);
                oscillator.setFrequency (c.glideHz);
            }

            worst = std::max (worst, std::abs (oscillator.processSample() - reference.processSample (0.0f)));
        }

        EXPECT_LE (worst, 2.0e-7f) << c.sampleRate << " Hz, " << c.startHz << " -> " << c.glideHz;
    }
}

// Inline generators (the plate's triangle among them) rely on seeing exactly the phase
// JUCE's oscillator would hand its generator, glides included.
TEST (FastMath, OscillatorPhaseStepsExactlyAsTheJuceOscillator)
{
    for (auto rate : { 20000.0, 48000.0 })
    {
        juce::dsp::Oscillator<float> reference ([] (float x) { return x; });
        fastmath::OscillatorPhase phase;
        reference.prepare ({ rate, 512, 1 });
        phase.prepare (rate);

        reference.setFrequency (0.5f, true);
        phase.setFrequency (0.5f, true);

        const auto numSamples = (int) (10.0 * rate);
        for (int i = 0; i < numSamples; ++i)
        {
            if (i % (numSamples / 4) == 0)
            {
                const auto hz = 0.25f + 0.5f * (float) (i / (numSamples / 4));
                reference.setFrequency (hz);
                phase.setFrequency (hz);
            }

            ASSERT_EQ (phase.next(), reference.processSample (0.0f)) << rate << " sample " << i;
        }
    }
}
} // namespace

// A steady frequency's step is worked out once; one oscillator taken through new rates and
// new frequencies must pick each up at once (a stale step would drift from the reference).
TEST (FastMath, OscillatorPhaseFollowsRateAndFrequencyChangesWhileSteady)
{
    struct Step { double rate; float hz; };
    const Step steps[] = { { 48000.0, 3.0f }, { 20000.0, 3.0f }, { 20000.0, 7.0f }, { 96000.0, 7.0f }, { 96000.0, 0.5f } };
    fastmath::OscillatorPhase phase;

    for (const auto& step : steps)
    {
        juce::dsp::Oscillator<float> reference ([] (float x) { return x; });
        reference.prepare ({ step.rate, 512, 1 });
        reference.setFrequency (step.hz, true);
        phase.prepare (step.rate);
        phase.setFrequency (step.hz, true);

        for (int i = 0; i < 4000; ++i)
            ASSERT_EQ (phase.next(), reference.processSample (0.0f)) << step.rate << " Hz " << step.hz << " sample " << i;
    }
}

TEST (FastMath, InlineRandomDrawsTheSameNumbersAsJuceRandom)
{
    // Seeds near the generator's edges as well as ordinary ones; the inline copy must hand
    // back the state so the Random continues where the inline draws left off.
    for (const juce::int64 seed : { (juce::int64) 0, (juce::int64) 1, (juce::int64) 0xffffffffffffLL,
                                    (juce::int64) 0x123456789abcLL, (juce::int64) -1, (juce::int64) 987654321 })
    {
        juce::Random reference (seed), handedBack (seed);
        fastmath::InlineRandom inlineRandom (handedBack);
        for (int draw = 0; draw < 100000; ++draw)
            ASSERT_EQ (inlineRandom.nextFloat(), reference.nextFloat()) << "seed " << seed << ", draw " << draw;

        inlineRandom.storeInto (handedBack);
        EXPECT_EQ (handedBack.nextFloat(), reference.nextFloat()) << "seed " << seed;
    }
}
