#include "effect/dsp/pitch/PitchShiftDelay.h"
#include "common/AllocationCounter.h"
#include "pitch/PitchMeasurements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr int blockSize = 512;

struct Stereo
{
    std::vector<float> left, right;
};

/** A delay set up the way the effect uses it, with drift off so runs are repeatable. */
std::unique_ptr<PitchShiftDelay> makeDelay (double rate, float baseMs, float transposition, float feedback = 0.0f,
                                            float spread = 0.0f)
{
    auto delay = std::make_unique<PitchShiftDelay>();
    delay->baseDelayMs = baseMs;
    delay->stereoSpread = spread;
    delay->setStereoDelayTimes();
    delay->saturationCeiling = 3.0825f;
    delay->setWetMix (1.0f);
    delay->saturationLowpass.setCutoffFrequency (15375.0f);
    delay->setTranspose (transposition);
    delay->setFeedback (feedback);
    delay->setHighpassCutoff (20.0f);
    delay->setLowpassCutoff (18000.0f);
    delay->prepare ({ rate, (juce::uint32) blockSize, 2 });
    delay->reset();
    return delay;
}

Stereo run (PitchShiftDelay& delay, const std::vector<float>& input)
{
    Stereo out { input, input };
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const auto n = std::min ((size_t) blockSize, input.size() - start);
        float* channels[] = { out.left.data() + start, out.right.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 2, n);
        delay.process (block);
    }
    return out;
}

/** Hann-shaped tone burst starting at sample 0. */
std::vector<float> toneBurst (double rate, double frequency, double seconds, float amplitude, int totalLength)
{
    std::vector<float> signal ((size_t) totalLength, 0.0f);
    const int length = (int) (seconds * rate);
    for (int i = 0; i < length && i < totalLength; ++i)
    {
        const double envelope = 0.5 - 0.5 * std::cos (2 * pitchmeasure::pi * i / length);
        signal[(size_t) i] = amplitude * (float) (envelope * std::sin (2 * pitchmeasure::pi * frequency * i / rate));
    }
    return signal;
}

int firstIndexAbove (const std::vector<float>& signal, int from, float threshold)
{
    for (int i = from; i < (int) signal.size(); ++i)
        if (std::abs (signal[(size_t) i]) > threshold)
            return i;
    return -1;
}

float peakIn (const std::vector<float>& signal, int start, int end)
{
    float peak = 0.0f;
    for (int i = start; i < end; ++i)
        peak = std::max (peak, std::abs (signal[(size_t) i]));
    return peak;
}
} // namespace

struct SpreadCase
{
    float spread, expectedLeftMs, expectedRightMs;
};

TEST (PitchShiftDelay, SpreadBendsLeftAndRightTimesAlongTheCurve)
{
    const SpreadCase cases[] = { { 0.0f, 250.0f, 250.0f },   { 0.1f, 245.905f, 254.095f }, { -0.1f, 254.095f, 245.905f },
                                 { 1.0f, 125.0f, 375.0f },  { -1.0f, 375.0f, 125.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.spread);
        PitchShiftDelay delay;
        delay.baseDelayMs = 250.0f;
        delay.stereoSpread = c.spread;
        delay.setStereoDelayTimes();
        EXPECT_NEAR (delay.getDelayMsLeft(), c.expectedLeftMs, 0.02f);
        EXPECT_NEAR (delay.getDelayMsRight(), c.expectedRightMs, 0.02f);
    }
}

// Settings written before preparing take effect through prepare() alone: such a delay plays,
// bit for bit, what one set up after preparing and then reset plays (the reset lands every
// glide), and a change of loop time and spread while it runs lands alike in both. Preparing
// at a new rate picks the engine for it without another call.
TEST (PitchShiftDelay, SettingsTakeEffectBeforeOrAfterPreparing)
{
    constexpr double rate = 48000.0;
    std::mt19937 generator (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> input ((size_t) rate / 2);
    for (auto& sample : input)
        sample = noise (generator);

    PitchShiftDelay setBeforePrepare, setAfterPrepare;
    const auto setUp = [] (PitchShiftDelay& delay)
    {
        delay.baseDelayMs = 300.0f;
        delay.stereoSpread = 0.1f;
        delay.saturationCeiling = 3.0825f;
        delay.saturationLowpass.setCutoffFrequency (15375.0f);
        delay.driftAmount = 0.0825f;
        delay.wetMix = 0.7f;
    };
    setUp (setBeforePrepare);
    for (auto* delay : { &setBeforePrepare, &setAfterPrepare })
    {
        delay->setTranspose (-12.0f);
        delay->setFeedback (0.6f);
        delay->setRandomSeed (42);
        delay->prepare ({ rate, (juce::uint32) blockSize, 2 });
    }
    setUp (setAfterPrepare);
    setAfterPrepare.setStereoDelayTimes();
    setAfterPrepare.reset();
    EXPECT_EQ (setBeforePrepare.getPitchShifter().isUsingLongEngine(), setAfterPrepare.getPitchShifter().isUsingLongEngine());

    Stereo outBefore { input, input }, outAfter { input, input };
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        if (start == 8 * blockSize)
        {
            for (auto* delay : { &setBeforePrepare, &setAfterPrepare })
            {
                delay->baseDelayMs = 200.0f;
                delay->stereoSpread = -0.3f;
                delay->setStereoDelayTimes();
            }
            EXPECT_EQ (setBeforePrepare.getDelayMsLeft(), setAfterPrepare.getDelayMsLeft());
            EXPECT_EQ (setBeforePrepare.getDelayMsRight(), setAfterPrepare.getDelayMsRight());
            EXPECT_GT (setAfterPrepare.getDelayMsLeft(), 200.0f);   // the negative spread lengthens the left
            EXPECT_LT (setAfterPrepare.getDelayMsRight(), 200.0f);
        }
        const auto n = std::min ((size_t) blockSize, input.size() - start);
        for (auto [delay, out] : { std::pair { &setBeforePrepare, &outBefore }, std::pair { &setAfterPrepare, &outAfter } })
        {
            float* channels[] = { out->left.data() + start, out->right.data() + start };
            juce::dsp::AudioBlock<float> block (channels, 2, n);
            delay->process (block);
        }
    }
    EXPECT_GT (peakIn (outBefore.left, 0, (int) input.size()), 0.01f);
    EXPECT_EQ (outBefore.left, outAfter.left);
    EXPECT_EQ (outBefore.right, outAfter.right);

    // Set before any engine has a size, 120 ms looks long enough for the long engine; once
    // prepared at 48 kHz it is too short for it (150 ms is the limit).
    PitchShiftDelay delay;
    delay.baseDelayMs = 120.0f;
    delay.setStereoDelayTimes();
    delay.prepare ({ rate, (juce::uint32) blockSize, 2 });
    EXPECT_FALSE (delay.getPitchShifter().isUsingLongEngine());
    EXPECT_EQ (delay.getPitchShifter().getSelectedLatency(), 2400);
}

struct EngineChoiceCase
{
    double rate;
    float baseMs, spread;
    bool expectLong;
};

// The long engine takes over once the shorter side exceeds 150 ms, at any rate.
TEST (PitchShiftDelay, EngineChoiceFollowsTheShorterTime)
{
    const EngineChoiceCase cases[] = { { 48000.0, 150.0f, 0.0f, false }, { 48000.0, 150.05f, 0.0f, true },
                                       { 96000.0, 150.0f, 0.0f, false }, { 96000.0, 150.02f, 0.0f, true },
                                       { 48000.0, 152.4f, 0.1f, false }, { 48000.0, 152.6f, 0.1f, true },
                                       { 48000.0, 152.6f, -0.1f, true }, { 48000.0, 40.0f, 0.0f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.baseMs << " ms, spread " << c.spread);
        auto delay = makeDelay (c.rate, c.baseMs, 12.0f, 0.0f, c.spread);
        const auto& shifter = delay->getPitchShifter();
        EXPECT_EQ (shifter.isUsingLongEngine(), c.expectLong);
        EXPECT_EQ (shifter.getSelectedLatency(), (int) ((c.expectLong ? 0.1 : 0.05) * c.rate));
    }
}

TEST (PitchShiftDelay, EngineSizesFollowThePreparedRate)
{
    auto delay = makeDelay (96000.0, 250.0f, 12.0f);
    const auto& shifter = delay->getPitchShifter();
    EXPECT_EQ (shifter.getShortEngine().blockSamples(), 4800);
    EXPECT_EQ (shifter.getShortEngine().intervalSamples(), 1200);
    EXPECT_EQ (shifter.getLongEngine().blockSamples(), 9600);
    EXPECT_EQ (shifter.getLongEngine().intervalSamples(), 3840);
    EXPECT_EQ (delay->getMaxDelaySamples(), 4 * 96000);
}

struct LoopTimeCase
{
    const char* what;
    float transposition, baseMs, expectedMs;
};

// An impulse must come back after the set time: the line is shortened by the engine's
// latency, never below one sample, and never longer than four seconds. A transposition
// of a thousandth of a semitone keeps the engine running but leaves the click intact.
TEST (PitchShiftDelay, ImpulseReturnsAfterTheLoopTime)
{
    constexpr double rate = 48000.0;
    const LoopTimeCase cases[] = { { "engine bypassed, line carries all", 0.0f, 250.0f, 250.0f },
                                   { "long engine, line shortened", 0.001f, 250.0f, 250.0f },
                                   { "short engine, line shortened", 0.001f, 100.0f, 100.0f },
                                   { "below the latency: one-sample line", 0.001f, 40.0f, 50.0f + 1000.0f / 48000.0f },
                                   { "held at four seconds", 0.0f, 5000.0f, 4000.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto delay = makeDelay (rate, c.baseMs, c.transposition);
        EXPECT_EQ (delay->isShifterActive(), c.transposition != 0.0f);

        std::vector<float> input ((size_t) ((c.expectedMs + 50.0f) * 0.001f * rate), 0.0f);
        input[0] = 0.5f;
        const auto out = run (*delay, input);

        const int expected = (int) std::lround (c.expectedMs * 0.001 * rate);
        const int arrival = firstIndexAbove (out.left, 0, 0.5f * peakIn (out.left, 0, (int) out.left.size()));
        EXPECT_GE (arrival, expected);
        EXPECT_LE (arrival, expected + 3); // the loop filters add a sample or two of group delay
        EXPECT_EQ (out.left, out.right);
    }
}

struct ReturnCase
{
    float amplitude, feedback;
};

// Without drift the loop returns 0.5 tanh(2 tanh(tap * feedback)), which then meets the
// soft clipper c tanh(x / c): the second repeat's peak follows from the first one's.
TEST (PitchShiftDelay, ReturnWithoutDriftIsTheDoubleTanhCurve)
{
    constexpr double rate = 48000.0;
    constexpr float ceiling = 3.0825f;
    const ReturnCase cases[] = { { 0.3f, 0.5f }, { 1.0f, 0.9f }, { 2.0f, 0.7f } };
    const int delaySamples = (int) (0.1 * rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.amplitude << " x " << c.feedback);
        auto delay = makeDelay (rate, 100.0f, 0.0f, c.feedback);
        const auto out = run (*delay, toneBurst (rate, 1000.0, 0.01, c.amplitude, 3 * delaySamples));

        const float first = peakIn (out.left, delaySamples, 2 * delaySamples);
        const float second = peakIn (out.left, 2 * delaySamples, 3 * delaySamples);
        const float returned = 0.5f * std::tanh (2.0f * std::tanh (first * c.feedback));
        EXPECT_NEAR (first, ceiling * std::tanh (c.amplitude / ceiling), 0.02f * first);
        EXPECT_NEAR (second, ceiling * std::tanh (returned / ceiling), 0.02f * second);
    }
}

// Each pass through the loop transposes again: +12 climbs an octave per repeat, -12 falls.
TEST (PitchShiftDelay, RepeatsMoveAnOctavePerPass)
{
    constexpr double rate = 48000.0;
    const int delaySamples = (int) (0.4 * rate);

    for (float semitones : { 12.0f, -12.0f })
    {
        SCOPED_TRACE (semitones);
        const double startHz = semitones > 0 ? 220.0 : 1760.0;
        auto delay = makeDelay (rate, 400.0f, semitones, 0.9f);
        ASSERT_TRUE (delay->getPitchShifter().isUsingLongEngine());
        const auto out = run (*delay, toneBurst (rate, startHz, 0.15, 0.5f, 4 * delaySamples + 8192));

        for (int pass = 1; pass <= 3; ++pass)
        {
            SCOPED_TRACE (pass);
            const double expected = startHz * std::pow (2.0, pass * semitones / 12.0);
            const double measured = pitchmeasure::dominantFrequency (out.left, pass * delaySamples, 8192, rate);
            EXPECT_LT (std::abs (pitchmeasure::cents (measured, expected)), 20.0);
        }
    }
}

// Leaving an engine and coming back must not replay what it held before.
TEST (RubberBandPitchShifter, ChangingTheEngineChoiceClearsBothEngines)
{
    std::mt19937 random (11);
    std::normal_distribution<float> noise (0.0f, 0.3f);

    for (bool switchAway : { false, true })
    {
        SCOPED_TRACE (switchAway);
        RubberBandPitchShifter shifter;
        shifter.prepare (48000.0, 2);
        shifter.setSemitones (12.0f);
        for (int i = 0; i < 4800; ++i)
            shifter.processStereoSamples (noise (random), noise (random));

        if (switchAway)
        {
            shifter.setUseLongEngine (true);
            shifter.setUseLongEngine (false);
        }

        float largest = 0.0f;
        for (int i = 0; i < 4800; ++i)
        {
            shifter.processStereoSamples (0.0f, 0.0f);
            largest = std::max ({ largest, std::abs (shifter.outputFrame.getSample (0, 0)),
                                  std::abs (shifter.outputFrame.getSample (1, 0)) });
        }

        if (switchAway)
            EXPECT_EQ (largest, 0.0f);
        else
            EXPECT_GT (largest, 0.01f); // the same engine still plays its buffered input
    }
}

TEST (PitchShiftDelay, ProcessingNeverAllocates)
{
    constexpr double rate = 48000.0;
    auto delay = makeDelay (rate, 250.0f, 12.0f, 0.6f, 0.1f);
    delay->driftAmount = 0.0825f;
    delay->setLfoDepth (0.3f);
    auto input = toneBurst (rate, 300.0, 0.2, 0.5f, (int) rate);
    std::vector<float> right = input;

    vktest::ScopedAllocationCounter counter;
    for (int start = 0; start + blockSize <= (int) input.size(); start += blockSize)
    {
        // Cross the engine threshold and retune while running.
        delay->baseDelayMs = start < (int) rate / 2 ? 250.0f : 100.0f;
        delay->setStereoDelayTimes();
        delay->setTranspose (start < (int) rate / 3 ? 12.0f : -11.925f);
        delay->setFeedback (0.5f);
        delay->setLowpassCutoff (5000.0f);
        delay->setHighpassCutoff (100.0f);
        delay->setLfoRate (0.4f);
        float* channels[] = { input.data() + start, right.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) blockSize);
        delay->process (block);
    }
    delay->reset();
    EXPECT_EQ (counter.allocations(), 0u);

    for (float sample : input)
        ASSERT_TRUE (std::isfinite (sample));
}

struct SaturationUse
{
    const char* what;
    float inputScale, outputScale;
};

// The loop's cheap tanh must stay within 1e-4 of std::tanh wherever the loop uses it: the
// feedback tap, the doubled return and the soft clipper at the effect's ceiling and the
// default one. Inputs run well past full saturation, out to the extremes; the curve must
// also stay odd and never fall, or a saturator would fold loud signals back.
TEST (PitchShiftDelay, SaturationCurveStaysWithinBoundOfTanh)
{
    const SaturationUse uses[] = { { "tap x feedback", 1.0f, 1.0f },
                                   { "returned", 2.0f, 0.5f },
                                   { "clipper at 3.0825", 1.0f / 3.0825f, 3.0825f },
                                   { "clipper at 4", 1.0f / 4.0f, 4.0f } };

    std::vector<float> inputs;
    for (int i = -400000; i <= 400000; ++i)
        inputs.push_back ((float) i * 1.0e-4f); // -40 .. 40 in steps of 1e-4
    for (float x : { 1.0e-30f, 1.0e-8f, 1.9999999f, 2.0000002f, 8.999999f, 9.0f, 1.0e3f, 1.0e30f,
                     std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity() })
    {
        inputs.push_back (x);
        inputs.push_back (-x);
    }

    double worstRaw = 0.0;
    for (const auto& use : uses)
    {
        SCOPED_TRACE (use.what);
        double worst = 0.0;
        for (float x : inputs)
        {
            const float fast = use.outputScale * PitchShiftDelay::saturate (x * use.inputScale);
            const float exact = use.outputScale * std::tanh (x * use.inputScale);
            worst = std::max (worst, (double) std::abs (fast - exact));
        }
        EXPECT_LT (worst, 1.0e-4);
        if (use.outputScale == 1.0f && use.inputScale == 1.0f)
            worstRaw = worst;
    }
    EXPECT_LT (worstRaw, 2.0e-7);

    float previous = -1.0f;
    for (int i = -400000; i <= 400000; ++i)
    {
        const float x = (float) i * 1.0e-4f;
        const float y = PitchShiftDelay::saturate (x);
        ASSERT_EQ (y, -PitchShiftDelay::saturate (-x)) << x;
        ASSERT_GE (y, previous) << x;
        previous = y;
    }
    EXPECT_TRUE (std::isnan (PitchShiftDelay::saturate (std::numeric_limits<float>::quiet_NaN())));
}

// The filters' coefficients take tan (pi f / rate); for every cutoff below about 0.48 of the
// rate that is an argument in (0, 1.5), where the cheap tan must stay within 1e-6 relative.
// At the ends it must hand over to the library rather than return nonsense.
TEST (PitchShiftDelay, CoefficientTanStaysWithinBoundOverTheFilterRange)
{
    double worst = 0.0;
    constexpr int steps = 3000000;
    for (int i = 1; i < steps; ++i)
    {
        const double x = 1.5 * i / steps;
        worst = std::max (worst, std::abs (PitchShiftDelay::tanForCoefficient (x) / std::tan (x) - 1.0));
    }
    for (double x : { 1.0e-300, 1.0e-12, 1.0e-6, 0.78539816339744830962, 0.7853981633974484, 1.4999999999 })
        worst = std::max (worst, std::abs (PitchShiftDelay::tanForCoefficient (x) / std::tan (x) - 1.0));
    EXPECT_LT (worst, 1.0e-6);

    for (double x : { 0.0, -0.25, 1.5, 1.55, 3.0 })
        EXPECT_EQ (PitchShiftDelay::tanForCoefficient (x), std::tan (x)) << x;
    EXPECT_TRUE (std::isnan (PitchShiftDelay::tanForCoefficient (std::numeric_limits<double>::quiet_NaN())));
}

TEST (PitchShiftDelayHopPhase, OffsetsBothEnginesFrameGridsByTheFraction)
{
    PitchShiftDelay delay;
    delay.setHopPhase (0.5f);
    delay.prepare ({ 48000.0, 256, 2 });

    const auto& shifter = delay.getPitchShifter();
    EXPECT_EQ (shifter.getShortEngine().getHopOffset(), shifter.getShortEngine().intervalSamples() / 2);
    EXPECT_EQ (shifter.getLongEngine().getHopOffset(), shifter.getLongEngine().intervalSamples() / 2);
    EXPECT_EQ (shifter.getSelectedLatency(), shifter.isUsingLongEngine() ? 4800 : 2400);

    PitchShiftDelay plain;
    plain.prepare ({ 48000.0, 256, 2 });
    EXPECT_EQ (plain.getPitchShifter().getLongEngine().getHopOffset(), 0);
}

TEST (PitchShiftDelay, PairedFilterCoefficientsMatchTheSingleOnesExactly)
{
    // Every cutoff a gliding filter can pass through, at the usual rates, paired with
    // partners from across the range (including ones outside the inline tangent's range).
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        const float top = (float) (rate * 0.5);
        for (const float partner : { 20.0f, 60.0f, 18000.0f, 0.0f, top, -5.0f })
            for (float hz = 1.0f; hz < top; hz *= 1.0007f)
            {
                const float pair[2] = { hz, partner };
                float g[2], h[2], singleG[2], singleH[2];
                PitchShiftDelay::stateVariableCoefficientPair (rate, pair, g, h);
                for (int lane = 0; lane < 2; ++lane)
                {
                    PitchShiftDelay::stateVariableCoefficients (rate, pair[lane], singleG[lane], singleH[lane]);
                    ASSERT_EQ (g[lane], singleG[lane]) << rate << " Hz rate, cutoff " << pair[lane];
                    ASSERT_EQ (h[lane], singleH[lane]) << rate << " Hz rate, cutoff " << pair[lane];
                }
            }
    }
}

struct BlockingCase
{
    const char* what;
    float baseMs;        // 40 ms is shorter than the short engine's latency: the line sits at 1 sample
    bool longLoop;
};

// The loop runs a chunk step by step only when its delays are long enough; either way the
// output must be what the sample-by-sample order gives, for any block split, with drift,
// modulation and gliding filters all moving. (Not bit for bit: the denormal guard snaps
// the filter states at the end of every call, which tells apart the first faint samples
// of the shifter's output; a step run out of order would differ by the signal itself.)
TEST (PitchShiftDelay, BlockSplitsGiveTheSameOutputAsSampleBySample)
{
    constexpr double rate = 48000.0;
    const BlockingCase cases[] = { { "long loop", 250.0f, true }, { "loop shorter than the latency", 40.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::mt19937 generator (5);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<float> input ((size_t) rate / 2);
        for (auto& sample : input)
            sample = noise (generator);

        const auto render = [&] (int callSize)
        {
            auto delay = makeDelay (rate, c.baseMs, 12.0f, 0.7f, 0.1f);
            delay->driftAmount = 0.0825f;
            delay->setLfoDepth (0.4f);
            delay->setRandomSeed (1234);
            delay->reset();
            delay->setLowpassCutoff (4000.0f); // both cutoffs glide through the run
            delay->setHighpassCutoff (300.0f);
            EXPECT_EQ (delay->getPitchShifter().isUsingLongEngine(), c.longLoop);

            Stereo out { input, input };
            for (size_t start = 0; start < input.size(); start += (size_t) callSize)
            {
                const auto n = std::min ((size_t) callSize, input.size() - start);
                float* channels[] = { out.left.data() + start, out.right.data() + start };
                juce::dsp::AudioBlock<float> block (channels, 2, n);
                delay->process (block);
            }
            return out;
        };

        const auto reference = render (1);
        EXPECT_GT (peakIn (reference.left, 0, (int) input.size()), 0.01f);
        for (int callSize : { 32, 37, 512 })
        {
            SCOPED_TRACE (callSize);
            const auto split = render (callSize);
            float largestDifference = 0.0f;
            for (size_t i = 0; i < input.size(); ++i)
                largestDifference = std::max ({ largestDifference, std::abs (split.left[i] - reference.left[i]),
                                                std::abs (split.right[i] - reference.right[i]) });
            EXPECT_LT (largestDifference, 1.0e-5f);
        }
    }
}

struct PairCase
{
    const char* what;
    float baseMsA, baseMsB;
    int callSize;
    float secondSaturationCutoffHz;   // 0 keeps the effect's; else its own, beside the first's
    double secondRate = 48000.0;
    bool secondToneGlides = true;   // else its cutoffs stand still while the first one's move
};

// Two delays run together must give, bit for bit, what each gives run on its own: the
// effect's up and down delays with their own cutoffs, drift and ceilings, long and short
// loops (the short one takes the sample-by-sample order), odd call sizes, a delay whose
// saturation low-pass sits elsewhere than the other's, one whose tone stands still beside one
// that glides, and two prepared at different rates.
TEST (PitchShiftDelay, PairGivesExactlyWhatEachGivesAlone)
{
    constexpr double rate = 48000.0;
    const PairCase cases[] = { { "both long, 32-sample calls", 250.0f, 375.0f, 32, 0.0f },
                               { "both long, odd calls", 250.0f, 300.0f, 37, 0.0f },
                               { "one loop shorter than the latency", 250.0f, 40.0f, 32, 0.0f },
                               { "whole blocks", 300.0f, 300.0f, 512, 0.0f },
                               { "the second saturation low-pass lower", 250.0f, 375.0f, 32, 9000.0f },
                               { "only the first one's tone glides", 250.0f, 375.0f, 32, 0.0f, 48000.0, false },
                               { "the second at twice the rate", 250.0f, 150.0f, 29, 0.0f, 96000.0, true } };

    std::mt19937 generator (9);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> input ((size_t) rate / 2);
    for (auto& sample : input)
        sample = noise (generator);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto makePair = [&]
        {
            std::array<std::unique_ptr<PitchShiftDelay>, 2> pair { makeDelay (rate, c.baseMsA, 12.0f, 0.7f, 0.1f),
                                                                   makeDelay (c.secondRate, c.baseMsB, -11.9f, 0.6f, -0.2f) };
            pair[1]->saturationCeiling = 2.5f;
            if (c.secondSaturationCutoffHz > 0.0f)
                pair[1]->saturationLowpass.setCutoffFrequency (c.secondSaturationCutoffHz);
            for (int d = 0; d < 2; ++d)
            {
                pair[(size_t) d]->driftAmount = d == 0 ? 0.0825f : 0.05f;
                pair[(size_t) d]->setLfoDepth (0.4f);
                pair[(size_t) d]->setRandomSeed (100 + d);
                pair[(size_t) d]->reset();
                if (d == 0 || c.secondToneGlides)
                {
                    pair[(size_t) d]->setLowpassCutoff (d == 0 ? 4000.0f : 2500.0f); // glide through the run
                    pair[(size_t) d]->setHighpassCutoff (300.0f);
                }
            }
            return pair;
        };

        auto alone = makePair();
        auto together = makePair();
        std::array<Stereo, 2> aloneOut { Stereo { input, input }, Stereo { input, input } };
        std::array<Stereo, 2> togetherOut = aloneOut;

        for (size_t start = 0; start < input.size(); start += (size_t) c.callSize)
        {
            const auto n = std::min ((size_t) c.callSize, input.size() - start);
            // A block keeps a pointer to its channel list, so the lists outlive the blocks.
            float* aloneChannels[2][2], *togetherChannels[2][2];
            std::array<juce::dsp::AudioBlock<float>, 2> aloneBlocks, togetherBlocks;
            for (size_t d = 0; d < 2; ++d)
            {
                aloneChannels[d][0] = aloneOut[d].left.data() + start, aloneChannels[d][1] = aloneOut[d].right.data() + start;
                togetherChannels[d][0] = togetherOut[d].left.data() + start, togetherChannels[d][1] = togetherOut[d].right.data() + start;
                aloneBlocks[d] = juce::dsp::AudioBlock<float> (aloneChannels[d], 2, n);
                togetherBlocks[d] = juce::dsp::AudioBlock<float> (togetherChannels[d], 2, n);
            }
            alone[0]->process (aloneBlocks[0]);
            alone[1]->process (aloneBlocks[1]);
            PitchShiftDelay::processPair (*together[0], togetherBlocks[0], *together[1], togetherBlocks[1]);
        }

        for (size_t d = 0; d < 2; ++d)
        {
            EXPECT_GT (peakIn (aloneOut[d].left, 0, (int) input.size()), 0.001f); // a high-pass at 15 kHz leaves little
            int mismatches = 0;
            for (size_t i = 0; i < input.size(); ++i)
                mismatches += (aloneOut[d].left[i] != togetherOut[d].left[i]) + (aloneOut[d].right[i] != togetherOut[d].right[i]);
            EXPECT_EQ (mismatches, 0) << "delay " << d;
        }
    }
}

// The loop hands the shifter its samples in place, one at a time or a run at a time (four
// floats apart, as the loop's lanes hold them); both must be the one-sample frames' work.
TEST (RubberBandPitchShifter, InPlaceAndRunFormsGiveTheFramesSamples)
{
    struct Case { double rate; bool longEngine; float semitones; int run; };
    const Case cases[] = { { 48000.0, false, 12.0f, 32 }, { 48000.0, true, -12.0f, 29 },
                           { 44100.0, true, 7.0f, 1 }, { 96000.0, false, -12.0f, 37 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, long " << c.longEngine << ", run " << c.run);
        RubberBandPitchShifter framed, inPlace, inRuns;
        for (auto* shifter : { &framed, &inPlace, &inRuns })
        {
            shifter->prepare (c.rate, 2);
            shifter->setUseLongEngine (c.longEngine);
            shifter->setSemitones (c.semitones);
        }

        std::mt19937 random (5);
        std::normal_distribution<float> noise (0.0f, 0.3f);
        const int total = 3 * (int) c.rate / 10; // several frames and ring turns
        std::vector<float> lanes (4 * (size_t) c.run);
        for (int start = 0; start < total; start += c.run)
        {
            if (start == total / 2)
                for (auto* shifter : { &framed, &inPlace, &inRuns })
                    shifter->setSemitones (-c.semitones); // a change of factor between runs

            for (int i = 0; i < c.run; ++i)
            {
                const float left = noise (random), right = std::sin (0.01f * (float) (start + i));
                lanes[4 * (size_t) i] = left;
                lanes[4 * (size_t) i + 1] = right;

                framed.processStereoSamples (left, right);
                float inPlaceLeft = left, inPlaceRight = right;
                inPlace.processStereoInPlace (inPlaceLeft, inPlaceRight);
                ASSERT_EQ (inPlaceLeft, framed.outputFrame.getSample (0, 0)) << "sample " << start + i;
                ASSERT_EQ (inPlaceRight, framed.outputFrame.getSample (1, 0)) << "sample " << start + i;
                lanes[4 * (size_t) i + 2] = inPlaceLeft;
                lanes[4 * (size_t) i + 3] = inPlaceRight;
            }

            inRuns.processStereoRunInPlace<4> (lanes.data(), lanes.data() + 1, c.run);
            for (int i = 0; i < c.run; ++i)
            {
                ASSERT_EQ (lanes[4 * (size_t) i], lanes[4 * (size_t) i + 2]) << "sample " << start + i;
                ASSERT_EQ (lanes[4 * (size_t) i + 1], lanes[4 * (size_t) i + 3]) << "sample " << start + i;
            }
        }
    }
}
