#include "effect/dsp/pitch/PhaseVocoderEngine.h"
#include "common/AllocationCounter.h"
#include "pitch/PitchMeasurements.h"

#include <BinaryData.h>
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

struct Layout
{
    const char* name;
    int block;
    int interval;
};

// The two layouts the delay uses at 48 kHz, and the long one at 44.1 kHz where the
// FFT length is no power of two and the overlap does not divide the block.
const Layout layouts[] = { { "short48k", 2400, 600 }, { "long48k", 4800, 1920 }, { "long44k", 4410, 1764 } };

std::vector<float> sine (double frequency, int length, float amplitude = 0.5f)
{
    std::vector<float> signal ((size_t) length);
    for (int i = 0; i < length; ++i)
        signal[(size_t) i] = amplitude * (float) std::sin (2.0 * pitchmeasure::pi * frequency * i / rate);
    return signal;
}

/** Streams both channels through the engine in calls of `chunk` samples. */
void run (PhaseVocoderEngine& engine, const std::vector<float>& left, const std::vector<float>& right,
          std::vector<float>& outLeft, std::vector<float>& outRight, int chunk)
{
    outLeft.assign (left.size(), 0.0f);
    outRight.assign (right.size(), 0.0f);
    for (size_t start = 0; start < left.size(); start += (size_t) chunk)
    {
        const int n = (int) std::min ((size_t) chunk, left.size() - start);
        const float* in[] = { left.data() + start, right.data() + start };
        float* out[] = { outLeft.data() + start, outRight.data() + start };
        engine.process (in, n, out, n);
    }
}

/** The left output of a fresh engine fed `input` on both channels, checking that the
    channels stay identical. */
std::vector<float> shifted (const Layout& layout, float factor, const std::vector<float>& input)
{
    PhaseVocoderEngine engine;
    engine.prepare (2, layout.block, layout.interval);
    engine.setTransposeFactor (factor);
    std::vector<float> outLeft, outRight;
    run (engine, input, input, outLeft, outRight, 512);
    EXPECT_EQ (outLeft, outRight);
    return outLeft;
}

double delayedErrorDb (const std::vector<float>& input, const std::vector<float>& output, int delay)
{
    double error = 0.0, reference = 0.0;
    for (size_t i = (size_t) delay; i < output.size(); ++i)
    {
        const double expected = input[i - (size_t) delay];
        error += (output[i] - expected) * (output[i] - expected);
        reference += expected * expected;
    }
    return 10.0 * std::log10 (error / reference);
}
} // namespace

class PhaseVocoderEngineLayout : public ::testing::TestWithParam<Layout>
{
};

TEST_P (PhaseVocoderEngineLayout, LatenciesAddUpToTheBlock)
{
    PhaseVocoderEngine engine;
    engine.prepare (2, GetParam().block, GetParam().interval);
    EXPECT_EQ (engine.blockSamples(), GetParam().block);
    EXPECT_EQ (engine.intervalSamples(), GetParam().interval);
    EXPECT_EQ (engine.inputLatency() + engine.outputLatency(), GetParam().block);
}

// Unity factor must give back the input delayed by exactly the block, whatever the
// call size; a wrong hop phase or overlap normalisation shows up here at once.
TEST_P (PhaseVocoderEngineLayout, UnityFactorReconstructsTheInputDelayedByTheBlock)
{
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    const int length = 6 * GetParam().block;
    auto left = sine (331.0, length);
    std::vector<float> right ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        left[(size_t) i] += i % 5000 == 100 ? 0.8f : 0.0f; // clicks
        right[(size_t) i] = noise (random);
    }

    struct Run { int chunk; int hopOffset; };
    for (const auto run_ : { Run { 1, 0 }, Run { 37, 0 }, Run { 4096, 0 }, Run { 1, GetParam().interval / 2 }, Run { 37, GetParam().interval - 1 } })
    {
        const auto chunk = run_.chunk;
        SCOPED_TRACE (std::to_string (chunk) + " offset " + std::to_string (run_.hopOffset));
        PhaseVocoderEngine engine;
        // An offset frame grid must leave latency and reconstruction as they are.
        engine.setHopOffset (run_.hopOffset);
        engine.prepare (2, GetParam().block, GetParam().interval);
        std::vector<float> outLeft, outRight;
        run (engine, left, right, outLeft, outRight, chunk);
        EXPECT_LT (delayedErrorDb (left, outLeft, GetParam().block), -60.0);
        EXPECT_LT (delayedErrorDb (right, outRight, GetParam().block), -60.0);
    }
}

// The offset is a plain setting: set on a prepared engine it must move the grid just as
// setting it before preparing does, sample for sample, whatever offset was there before.
TEST_P (PhaseVocoderEngineLayout, HopOffsetTakesEffectWithoutAReset)
{
    const int interval = GetParam().interval;
    std::mt19937 random (11);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    std::vector<float> left ((size_t) 4 * GetParam().block), right (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = noise (random);
        right[i] = 0.5f * (float) std::sin (0.03 * (double) i);
    }

    struct OffsetCase { int before, after; };
    for (const auto c : { OffsetCase { 0, interval / 2 }, OffsetCase { interval / 3, 1 }, OffsetCase { interval - 1, 0 },
                          OffsetCase { 5, interval + 7 } })
    {
        SCOPED_TRACE (std::to_string (c.before) + " then " + std::to_string (c.after));
        PhaseVocoderEngine setFirst, setAfter;
        setFirst.setHopOffset (c.after);
        setAfter.setHopOffset (c.before);
        for (auto* engine : { &setFirst, &setAfter })
        {
            engine->prepare (2, GetParam().block, interval);
            engine->setTransposeFactor (1.5f);
        }
        setAfter.setHopOffset (c.after);
        EXPECT_EQ (setAfter.getHopOffset(), c.after);

        std::vector<float> firstLeft, firstRight, afterLeft, afterRight;
        run (setFirst, left, right, firstLeft, firstRight, 64);
        run (setAfter, left, right, afterLeft, afterRight, 64);
        ASSERT_EQ (firstLeft, afterLeft);
        ASSERT_EQ (firstRight, afterRight);
    }
}

struct ShiftCase
{
    double inputHz;
    float factor;
    double maxImpurityDb;
};

// Octaves are the main use; the detuned pair is what the delay plays at full modulation.
// 55 Hz spans barely three bins of the short window, so its side lobes meet their mirror.
const ShiftCase shiftCases[] = { { 440.0, 2.0f, -70.0 },        { 440.0, 0.5f, -70.0 },
                                 { 110.0, 0.5f, -60.0 },        { 1760.0, 2.0f, -70.0 },
                                 { 440.0, 1.9913735f, -70.0 }, { 440.0, 0.50216643f, -70.0 } };

TEST_P (PhaseVocoderEngineLayout, ShiftedSinesAreInTuneAndPure)
{
    // 2^17 samples resolve +-50 cents around 55 Hz with the measuring window's main lobe.
    const int analysisStart = (int) rate / 2;
    const int analysisLength = 1 << 17;
    const int length = analysisStart + analysisLength;

    for (const auto& shift : shiftCases)
    {
        SCOPED_TRACE (testing::Message() << shift.inputHz << " Hz x " << shift.factor);
        const auto outLeft = shifted (GetParam(), shift.factor, sine (shift.inputHz, length));

        const double expected = shift.inputHz * shift.factor;
        const double measured = pitchmeasure::dominantFrequency (outLeft, analysisStart, analysisLength, rate);
        EXPECT_LT (std::abs (pitchmeasure::cents (measured, expected)), 1.0);
        EXPECT_LT (pitchmeasure::impurityDb (outLeft, analysisStart, analysisLength, rate, { expected }), shift.maxImpurityDb);
    }
}

// Two partials a major third apart must each move without smearing into the other.
TEST_P (PhaseVocoderEngineLayout, ShiftedChordStaysPure)
{
    const int length = 3 * (int) rate;
    auto input = sine (440.0, length, 0.4f);
    const auto third = sine (554.37, length, 0.3f);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] += third[i];

    for (float factor : { 2.0f, 0.5f })
    {
        SCOPED_TRACE (factor);
        const auto outLeft = shifted (GetParam(), factor, input);
        EXPECT_LT (pitchmeasure::impurityDb (outLeft, (int) rate / 2, 1 << 16, rate, { 440.0 * factor, 554.37 * factor }),
                   -45.0);
    }
}

// A shifted click must stay a click: a phase vocoder that moves level bins as rigid
// pieces spreads each click over the whole window, arriving tens of milliseconds early.
TEST_P (PhaseVocoderEngineLayout, ShiftedClicksArriveWithoutPreEcho)
{
    const int period = (int) (0.25 * rate);
    std::vector<float> input ((size_t) (6 * period), 0.0f);
    for (int at = period / 2; at < (int) input.size(); at += period)
        input[(size_t) at] = 0.8f;

    for (float factor : { 2.0f, 0.5f })
    {
        SCOPED_TRACE (factor);
        const auto outLeft = shifted (GetParam(), factor, input);

        double early = 0.0, onTime = 0.0;
        for (int at = period / 2 + GetParam().block; at + period / 2 < (int) input.size(); at += period)
        {
            early += pitchmeasure::energy (outLeft, at - period / 2, at - (int) (0.01 * rate));
            onTime += pitchmeasure::energy (outLeft, at - (int) (0.01 * rate), at + (int) (0.04 * rate));
        }
        EXPECT_LT (10.0 * std::log10 (early / onTime), -30.0);
    }
}

TEST_P (PhaseVocoderEngineLayout, ResetClearsBuffersAndHistory)
{
    std::mt19937 random (3);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    const int length = 3 * GetParam().block;
    std::vector<float> left ((size_t) length), right ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        left[(size_t) i] = noise (random);
        right[(size_t) i] = noise (random);
    }

    PhaseVocoderEngine fresh, used;
    for (auto* engine : { &fresh, &used })
    {
        engine->prepare (2, GetParam().block, GetParam().interval);
        engine->setTransposeFactor (2.0f);
    }

    std::vector<float> outLeft, outRight, freshLeft, freshRight;
    run (used, right, left, outLeft, outRight, 100);
    used.reset();

    // After a reset the engine behaves exactly as a new one: silence stays silent and
    // the same input gives the same output.
    const std::vector<float> silence ((size_t) length, 0.0f);
    run (used, silence, silence, outLeft, outRight, 100);
    EXPECT_EQ (outLeft, silence);
    EXPECT_EQ (outRight, silence);

    used.reset();
    run (used, left, right, outLeft, outRight, 100);
    run (fresh, left, right, freshLeft, freshRight, 100);
    EXPECT_EQ (outLeft, freshLeft);
    EXPECT_EQ (outRight, freshRight);
}

// A NaN or an infinity that reaches the engine (only a fault upstream could send one) costs
// a gap in the sound: the output stays finite and the engine picks the signal up again.
TEST_P (PhaseVocoderEngineLayout, NonFiniteInputLeavesAGapNotACrash)
{
    const int block = GetParam().block;
    auto left = sine (440.0, 8 * block);
    auto right = sine (660.0, 8 * block);
    const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3.0e38f };
    for (int i = 0; i < block / 2; ++i)
    {
        left[(size_t) (2 * block + i)] = poison[i % 4];
        if (i % 5 == 0)
            right[(size_t) (2 * block + i)] = poison[(i / 5) % 4];
    }

    for (float factor : { 0.5f, 2.0f })
    {
        SCOPED_TRACE (factor);
        PhaseVocoderEngine engine;
        engine.prepare (2, block, GetParam().interval);
        engine.setTransposeFactor (factor);
        std::vector<float> outLeft, outRight;
        run (engine, left, right, outLeft, outRight, 256);

        for (size_t i = 0; i < outLeft.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (outLeft[i])) << "left sample " << i;
            ASSERT_TRUE (std::isfinite (outRight[i])) << "right sample " << i;
        }

        // The last two blocks were computed from clean input only.
        const auto tailEnergy = [&] (const std::vector<float>& out)
        {
            double energy = 0.0;
            for (size_t i = out.size() - 2 * (size_t) block; i < out.size(); ++i)
                energy += (double) out[i] * out[i];
            return energy / (2.0 * block);
        };
        EXPECT_GT (tailEnergy (outLeft), 0.01);
        EXPECT_GT (tailEnergy (outRight), 0.01);
    }
}

// However a signal ended, once the engine has heard a few blocks of exact silence it must be
// in the same state as a new engine that heard only silence: the next signal comes out bit
// for bit the same. Frames of silence that change nothing may be skipped, but only those.
TEST_P (PhaseVocoderEngineLayout, SilenceLeavesNoTraceOfWhatCameBefore)
{
    const int block = GetParam().block;
    std::mt19937 random (11);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    std::vector<float> before ((size_t) (2 * block + 77));
    for (auto& sample : before)
        sample = noise (random);

    const int silenceLength = 3 * block + GetParam().interval;
    const auto after = sine (330.0, 2 * block);

    const auto bitsOf = [] (const std::vector<float>& samples, size_t from)
    {
        std::vector<std::uint32_t> bits (samples.size() - from);
        std::memcpy (bits.data(), samples.data() + from, bits.size() * sizeof (float));
        return bits;
    };

    struct Case
    {
        const char* name;
        float factor;
        int chunk;
    };
    const Case cases[] = { { "up, host blocks", 2.0f, 512 }, { "down, host blocks", 0.5f, 512 }, { "fifth up, one sample a call", 1.5f, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> heard (before), quiet (before.size(), 0.0f);
        for (auto* signal : { &heard, &quiet })
        {
            signal->insert (signal->end(), (size_t) silenceLength, 0.0f);
            signal->insert (signal->end(), after.begin(), after.end());
        }

        PhaseVocoderEngine used, fresh;
        std::vector<float> usedLeft, usedRight, freshLeft, freshRight;
        for (auto* engine : { &used, &fresh })
        {
            engine->prepare (2, block, GetParam().interval);
            engine->setTransposeFactor (c.factor);
        }
        run (used, heard, heard, usedLeft, usedRight, c.chunk);
        run (fresh, quiet, quiet, freshLeft, freshRight, c.chunk);

        const size_t afterStart = before.size() + (size_t) silenceLength;
        EXPECT_EQ (bitsOf (usedLeft, afterStart), bitsOf (freshLeft, afterStart));
        EXPECT_EQ (bitsOf (usedRight, afterStart), bitsOf (freshRight, afterStart));

        // The shifted tone is there at all, so the comparison is not of two silences.
        double energy = 0.0;
        for (size_t i = afterStart + (size_t) block; i < freshLeft.size(); ++i)
            energy += (double) freshLeft[i] * freshLeft[i];
        EXPECT_GT (energy, 1.0);
    }
}

// Each channel keeps its own analysis history: a channel of a multi-channel engine must come
// out bit for bit as a one-channel engine fed the same signal, whatever its neighbours hear
// (a tone, noise, silence), also after the engine was sized for another channel count.
TEST_P (PhaseVocoderEngineLayout, ChannelsKeepSeparateHistories)
{
    const int block = GetParam().block;
    const int length = 5 * block + 123;
    std::mt19937 random (5);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    std::vector<std::vector<float>> signals { sine (440.0, length), std::vector<float> ((size_t) length), sine (97.0, length, 0.3f) };
    for (auto& sample : signals[1])
        sample = noise (random);
    std::fill (signals[2].begin() + block, signals[2].begin() + 3 * block, 0.0f); // silence mid-way

    struct Case
    {
        const char* name;
        int channels;
        int configuredBefore; // channel count of an earlier prepare, 0 for none
        float factor;
        int chunk;
    };
    const Case cases[] = { { "stereo up, host blocks", 2, 0, 2.0f, 512 },
                           { "three channels down, one sample a call", 3, 0, 0.5f, 1 },
                           { "three channels after stereo, fifth up", 3, 2, 1.5f, 333 },
                           { "stereo after three channels, down", 2, 3, 0.75f, 512 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PhaseVocoderEngine together;
        if (c.configuredBefore > 0)
            together.prepare (c.configuredBefore, block, GetParam().interval);
        together.prepare (c.channels, block, GetParam().interval);
        together.setTransposeFactor (c.factor);

        std::vector<std::vector<float>> outputs ((size_t) c.channels, std::vector<float> ((size_t) length));
        for (int start = 0; start < length; start += c.chunk)
        {
            const int n = std::min (c.chunk, length - start);
            std::vector<const float*> in;
            std::vector<float*> out;
            for (int ch = 0; ch < c.channels; ++ch)
            {
                in.push_back (signals[(size_t) ch].data() + start);
                out.push_back (outputs[(size_t) ch].data() + start);
            }
            together.process (in.data(), n, out.data(), n);
        }

        for (int ch = 0; ch < c.channels; ++ch)
        {
            PhaseVocoderEngine alone;
            alone.prepare (1, block, GetParam().interval);
            alone.setTransposeFactor (c.factor);
            std::vector<float> expected ((size_t) length);
            for (int start = 0; start < length; start += c.chunk)
            {
                const int n = std::min (c.chunk, length - start);
                const float* in[] = { signals[(size_t) ch].data() + start };
                float* out[] = { expected.data() + start };
                alone.process (in, n, out, n);
            }
            EXPECT_EQ (outputs[(size_t) ch], expected) << "channel " << ch;
        }
    }
}

TEST_P (PhaseVocoderEngineLayout, ProcessingNeverAllocates)
{
    PhaseVocoderEngine engine;
    engine.prepare (2, GetParam().block, GetParam().interval);
    const auto input = sine (200.0, 3 * GetParam().block);
    std::vector<float> outLeft (input.size()), outRight (input.size());

    vktest::ScopedAllocationCounter counter;
    engine.setTransposeFactor (0.5f);
    for (size_t i = 0; i < input.size(); ++i)
    {
        const float* in[] = { input.data() + i, input.data() + i };
        float* out[] = { outLeft.data() + i, outRight.data() + i };
        engine.process (in, 1, out, 1);
    }
    engine.reset();
    engine.setTransposeFactor (2.0f);
    EXPECT_EQ (counter.allocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Layouts, PhaseVocoderEngineLayout, ::testing::ValuesIn (layouts),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The AVX forms of the per-bin loops must give the portable forms' samples bit for bit:
// on chords, noise bursts, clicks, silence and an overflowing burst (infinite and NaN bins,
// which take the loops' fallbacks), with fixed and gliding factors, in blocks whose bin
// counts and hop sizes leave every vector loop a partial tail.
TEST (PhaseVocoderEngineWideVectors, ChangeNoSample)
{
    struct Case
    {
        int block, interval;
        float factor; // 0 glides from 0.5 to 2.1
        int chunk;
    };
    const Case cases[] = { { 2400, 600, 2.0f, 512 }, { 4800, 1920, 0.5f, 512 }, { 1000, 333, 1.5f, 1 },
                           { 1000, 333, 0.0f, 317 }, { 4410, 1764, 0.0f, 317 } };

    const int length = 48000;
    std::mt19937 random (3);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    std::vector<std::vector<float>> signals (3, std::vector<float> ((size_t) length, 0.0f));
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const auto chord = (float) (0.2 * std::sin (2.0 * pitchmeasure::pi * 196.0 * t) + 0.15 * std::sin (2.0 * pitchmeasure::pi * 246.9 * t)
                                    + 0.1 * std::sin (2.0 * pitchmeasure::pi * 1760.3 * t));
        signals[0][(size_t) i] = chord + 0.01f * noise (random);
        signals[1][(size_t) i] = (i / 7000) % 2 == 0 ? noise (random) : 0.0f;
        signals[2][(size_t) i] = i % 5311 == 100 ? 0.8f : 0.0f;
    }
    for (int i = 30000; i < 30050; ++i)
        signals[2][(size_t) i] = 1.0e30f; // squares overflow

    const auto render = [&] (const Case& c, bool wide)
    {
        PhaseVocoderEngine engine;
        engine.setWideVectorsAllowed (wide);
        engine.prepare ((int) signals.size(), c.block, c.interval);
        engine.setTransposeFactor (c.factor > 0.0f ? c.factor : 0.5f);
        std::vector<std::vector<float>> outputs (signals.size(), std::vector<float> ((size_t) length));
        for (int start = 0; start < length; start += c.chunk)
        {
            const int n = std::min (c.chunk, length - start);
            if (c.factor == 0.0f)
                engine.setTransposeFactor (0.5f + 1.6f * (float) start / (float) length);
            const float* in[] = { signals[0].data() + start, signals[1].data() + start, signals[2].data() + start };
            float* out[] = { outputs[0].data() + start, outputs[1].data() + start, outputs[2].data() + start };
            engine.process (in, n, out, n);
        }
        return outputs;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.block) + "/" + std::to_string (c.interval) + " factor " + std::to_string (c.factor));
        const auto wide = render (c, true);
        const auto portable = render (c, false);
        for (size_t ch = 0; ch < signals.size(); ++ch)
            EXPECT_EQ (std::memcmp (wide[ch].data(), portable[ch].data(), (size_t) length * sizeof (float)), 0) << "channel " << ch;
    }
}

// The engine's rotations take angles in [-pi, pi] (wrapped phases); the wider table also
// covers unwrapped sums, should a caller pass one.
TEST (PhaseVocoderEngineSinCos, StaysWithinBoundOfTheLibraryOverEveryAngleUsed)
{
    struct Range
    {
        double low, high;
        int steps;
    };
    const Range ranges[] = { { -pitchmeasure::pi - 1.0e-3, pitchmeasure::pi + 1.0e-3, 2000000 },
                             { -40.0, 40.0, 400000 },
                             { -1.0e-6, 1.0e-6, 2000 } };

    double worst = 0.0;
    for (const auto& range : ranges)
        for (int i = 0; i <= range.steps; ++i)
        {
            const auto angle = (float) (range.low + (range.high - range.low) * i / range.steps);
            float sine = 0.0f, cosine = 0.0f;
            PhaseVocoderEngine::sinCos (angle, sine, cosine);
            worst = std::max ({ worst, std::abs (sine - std::sin ((double) angle)), std::abs (cosine - std::cos ((double) angle)) });
        }
    EXPECT_LT (worst, 2.0e-7);

    float sine = 0.0f, cosine = 0.0f;
    PhaseVocoderEngine::sinCos (std::numeric_limits<float>::quiet_NaN(), sine, cosine);
    EXPECT_TRUE (std::isnan (sine) && std::isnan (cosine));
    PhaseVocoderEngine::sinCos (0.0f, sine, cosine);
    EXPECT_EQ (sine, 0.0f);
    EXPECT_EQ (cosine, 1.0f);
}

// The engine plans its transforms from the measured plans it carries as a resource; a
// resource that FFTW no longer reads, or that misses a length, would quietly fall back to
// estimated plans (slower, and rounding differently). Every length the delay's two engines
// use from 44.1 to 192 kHz must plan from the resource alone, both ways.
TEST (PhaseVocoderEngineFftPlans, ResourceCoversEveryLengthTheDelayUses)
{
    // FFTW picks its codelets by what the processor runs, whatever this build targets.
#if defined(__x86_64__) && defined(__GNUC__)
    const bool processorHasAvx = __builtin_cpu_supports ("avx") != 0;
#else
    const bool processorHasAvx = false;
#endif
    if (! processorHasAvx)
        GTEST_SKIP() << "the measured plans need AVX; FFTW estimates plans here";

    const std::string wisdom (BinaryData::measuredFftPlans_wisdom, (size_t) BinaryData::measuredFftPlans_wisdomSize);
    ASSERT_NE (fftwf_import_wisdom_from_string (wisdom.c_str()), 0);

    for (const double sampleRate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const auto& [block, interval] : { std::pair { 0.05, 0.0125 }, std::pair { 0.1, 0.04 } })
        {
            PhaseVocoderEngine engine;
            engine.prepare (1, (int) (block * sampleRate), (int) (interval * sampleRate));
            const int length = engine.fftSize();
            SCOPED_TRACE (length);

            float* samples = fftwf_alloc_real ((size_t) length);
            fftwf_complex* bins = fftwf_alloc_complex ((size_t) length / 2 + 1);
            const auto forward = fftwf_plan_dft_r2c_1d (length, samples, bins, FFTW_ESTIMATE | FFTW_WISDOM_ONLY);
            const auto inverse = fftwf_plan_dft_c2r_1d (length, bins, samples, FFTW_ESTIMATE | FFTW_WISDOM_ONLY);
            EXPECT_NE (forward, nullptr);
            EXPECT_NE (inverse, nullptr);
            for (auto plan : { forward, inverse })
                if (plan != nullptr)
                    fftwf_destroy_plan (plan);
            fftwf_free (samples);
            fftwf_free (bins);
        }
}
