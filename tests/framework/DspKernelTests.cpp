/*
 * Checks that the lane-parallel DSP kernels (tangent, tanh, sine, the phase step, biquad sections
 * and cascades, the state-variable stage, the damped all-pass and the lane helpers) give, bit for
 * bit, what the scalar kernel or the JUCE routine beside them gives, and that the scalar kernels
 * stay near the standard library. Each test builds a dense or edge-heavy list of arguments and
 * runs it through Lanes of 2, 4 or 8 values and through the scalar path. It then compares raw bit
 * patterns through bitsOf, so a different sign of zero fails as surely as a different value. The
 * filter tests drive both sides sample by sample with seeded noise, so state carried from one
 * sample to the next is compared too.
 */
#include "framework/processor/dsp/Biquad.h"
#include "framework/processor/dsp/DampedAllpass.h"
#include "framework/processor/dsp/LaneOps.h"
#include "framework/processor/dsp/Lanes.h"
#include "framework/processor/dsp/Sine.h"
#include "framework/processor/dsp/StateVariableStage.h"
#include "framework/processor/dsp/Tangent.h"
#include "framework/processor/dsp/Tanh.h"

#include "effect/dsp/reverb/BasicDiffuseDelay.h"
#include "effect/dsp/FastMath.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The kernels replace forms written out by hand (scalar code, SSE and AVX intrinsics): every
// one must give the very bits those gave, for plain numbers and lane by lane, or the
// plug-in's output would move.
namespace
{
using namespace vkdsp;

// Copies the value's bytes into an unsigned integer of the same width (64 bits for an 8-byte type,
// 32 otherwise), so -0.0 and 0.0 differ and two NaNs are equal only when their bits are.
template <typename T>
auto bitsOf (T value)
{
    std::conditional_t<sizeof (T) == 8, std::uint64_t, std::uint32_t> bits;
    // memcpy rather than a pointer cast keeps the read within the aliasing rules; the compiler
    // turns it into a plain move.
    std::memcpy (&bits, &value, sizeof (value));
    return bits;
}

// Each argument is evaluated twice, once for the bits and once for the failure message, so only
// side-effect-free expressions belong here.
#define EXPECT_SAME_BITS(a, b) EXPECT_EQ (bitsOf (a), bitsOf (b)) << (a) << " vs " << (b)

std::vector<double> prewarpArguments()
{
    // Dense over the range a prewarp covers, with the reflection point's neighbourhood and
    // the ends of the range.
    std::vector<double> xs;
    // 20001 evenly spaced points from 0 up to 1.5707963, one every 7.85e-5 or so.
    for (int i = 0; i <= 20000; ++i)
        xs.push_back (1.5707963 * i / 20000.0);
    for (int i = -50; i <= 50; ++i)
        xs.push_back (std::nextafter (0.78539816339744830962, i < 0 ? 0.0 : 1.0) + i * 1.0e-16);
    // A tiny positive argument and zero test the bottom end; both are left out of the relative
    // error below.
    xs.push_back (1.0e-300);
    xs.push_back (0.0);
    return xs;
}

// Lanes of every width give each lane the bits of the scalar kernel, and the scalar kernel
// stays within a hair of the library over the prewarp range.
TEST (DspKernels, TangentLanesMatchTheScalarKernelAndTheLibrary)
{
    // 20001 + 101 + 2 = 20104 arguments, a multiple of four, so the loop's groups of four cover
    // every one.
    const auto xs = prewarpArguments();
    double worst = 0.0;
    for (size_t i = 0; i + 4 <= xs.size(); i += 4)
    {
        // The two-lane form takes only the first two of each group, so it sees half the arguments.
        const auto pair = tangent (Lanes<double, 2> (xs[i], xs[i + 1]));
        const auto quad = tangent (Lanes<double, 4> (xs[i], xs[i + 1], xs[i + 2], xs[i + 3]));
        for (size_t k = 0; k < 4; ++k)
        {
            const auto x = xs[i + k];
            EXPECT_SAME_BITS (quad[(int) k], tangent (x));
            if (k < 2)
            {
                EXPECT_SAME_BITS (pair[(int) k], tangent (x));
            }
            // Zero and 1e-300 are skipped because dividing by their tangent gives no useful ratio,
            // and the range stops short of 1.5.
            if (x > 1.0e-200 && x < 1.5)
                worst = std::max (worst, std::abs (tangent (x) - std::tan (x)) / std::tan (x));
        }
    }
    EXPECT_LT (worst, 1.0e-11);
}

std::vector<float> tanhArguments()
{
    std::vector<float> xs;
    // 48001 points from -12 to 12 in steps of 0.0005.
    for (int i = -24000; i <= 24000; ++i)
        xs.push_back ((float) i * 0.0005f);
    // Values either side of 2 and of 9, a huge value, infinity, the smallest denormal and negative
    // zero, each pushed along with its negation.
    for (auto x : { 2.0f, std::nextafter (2.0f, 3.0f), 9.0f, std::nextafter (9.0f, 0.0f), 1.0e30f,
                    std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(), -0.0f })
    {
        xs.push_back (x);
        xs.push_back (-x);
    }
    // 48001 + 16 = 48017 values; padding to 48020 lets every four-lane load stay inside the
    // vector.
    while (xs.size() % 4 != 0)
        xs.push_back (0.5f);
    return xs;
}

TEST (DspKernels, TanhLanesMatchTheScalarKernelAndStayCloseToTheLibrary)
{
    const auto xs = tanhArguments();
    double worst = 0.0;
    for (size_t i = 0; i < xs.size(); i += 4)
    {
        const auto lanes = fastTanh (Lanes<float, 4>::load (xs.data() + i));
        const auto rational = tanhRational (Lanes<float, 4>::load (xs.data() + i));
        for (size_t k = 0; k < 4; ++k)
        {
            const auto x = xs[i + k];
            EXPECT_SAME_BITS (lanes[(int) k], fastTanh (x));
            EXPECT_SAME_BITS (rational[(int) k], tanhRational (x));
            // Absolute rather than relative error, measured in double; for infinity the library
            // gives exactly 1.
            worst = std::max (worst, std::abs ((double) fastTanh (x) - std::tanh ((double) x)));
            // Odd, so a signal and its inverse saturate alike.
            EXPECT_SAME_BITS (fastTanh (-x), -fastTanh (x));
        }
    }
    EXPECT_LT (worst, 2.0e-7);

    EXPECT_TRUE (std::isnan (fastTanh (std::numeric_limits<float>::quiet_NaN())));
    // NaN has to come through the lane form too, checked here in lane 2 of a broadcast.
    EXPECT_TRUE (std::isnan (fastTanh (Lanes<float, 4> (std::numeric_limits<float>::quiet_NaN()))[2]));
}

TEST (DspKernels, SineLanesMatchTheScalarKernelAndTheLibrary)
{
    std::vector<double> xs;
    // 94401 points from -4.72 to 4.72 in steps of 1e-4, past both ends of [-pi, pi]; with the four
    // extra values and three of padding, 94408 in all.
    for (int i = -47200; i <= 47200; ++i)
        xs.push_back (i * 1.0e-4);
    for (auto x : { 1.5707963267948966, -1.5707963267948966, 3.14159265358979323846, -3.14159265358979323846 })
        xs.push_back (x);
    while (xs.size() % 4 != 0)
        xs.push_back (0.25);

    for (size_t i = 0; i < xs.size(); i += 4)
    {
        const auto lanes = sine (Lanes<double, 4>::load (xs.data() + i));
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_SAME_BITS (lanes[(int) k], sine (xs[i + k]));
            // Absolute error against std::sin; the streamed argument names the failing point.
            EXPECT_LT (std::abs (sine (xs[i + k]) - std::sin (xs[i + k])), 1.0e-9) << xs[i + k];
        }
    }
}

// A steady oscillator: the phase step of the inline oscillator, lane by lane for eight of
// them at once, through thousands of wraps.
TEST (DspKernels, PhaseStepsAsTheOscillatorSteps)
{
    // The phase step must use exactly JUCE's pi and two pi, because the steps below are built with
    // JUCE's constant.
    static_assert (piFloat == juce::MathConstants<float>::pi && twoPiFloat == juce::MathConstants<float>::twoPi);

    // Rates from a tenth of a hertz to just below half of 48 kHz.
    const float rates[8] = { 0.1f, 1.0f, 5.1f, 440.0f, 1234.5f, 9000.0f, 20000.0f, 23999.0f };
    std::array<fastmath::OscillatorPhase, 8> oscillators;
    Lanes<float, 8> phases {}, steps {};
    for (int v = 0; v < 8; ++v)
    {
        oscillators[(size_t) v].prepare (48000.0);
        oscillators[(size_t) v].setFrequency (rates[v], true);
        // The step per lane in float, 2 pi f / 48000: 440 Hz gives about 0.0576 radians a sample.
        steps.set (v, juce::MathConstants<float>::twoPi * rates[v] / 48000.0f);
    }

    // At 23999 Hz each step is nearly pi, so that voice wraps about every second sample, some
    // 10000 times in this run.
    for (int i = 0; i < 20000; ++i)
    {
        const auto arguments = advancePhase (phases, steps);
        for (int v = 0; v < 8; ++v)
        {
            // ASSERT ends the test at the first mismatch, so one drifting voice does not report
            // 20000 failures.
            ASSERT_EQ (bitsOf (arguments[v]), bitsOf (oscillators[(size_t) v].next())) << "voice " << v << " sample " << i;
        }
    }
}

//==============================================================================
std::vector<float> noise (size_t length, int seed)
{
    // A fixed seed gives the same sequence on every run; values are spread over [-1, 1).
    juce::Random random (seed);
    std::vector<float> x (length);
    for (auto& value : x)
        value = 2.0f * random.nextFloat() - 1.0f;
    return x;
}

void setFrom (BiquadSection<float>& section, const juce::dsp::IIR::Coefficients<float>& coefficients)
{
    // Both sides then run on the very same float coefficients.
    section.setCoefficients (coefficients.getRawCoefficients());
}

// The three sections of a sixth-order Butterworth low-pass at one rate.
std::array<juce::dsp::IIR::Coefficients<float>::Ptr, 3> butterworthSections (double rate, float cutoff)
{
    std::array<juce::dsp::IIR::Coefficients<float>::Ptr, 3> sections;
    for (int k = 0; k < 3; ++k)
        sections[(size_t) k] = juce::dsp::IIR::Coefficients<float>::makeLowPass (
            rate, cutoff, (float) (1.0 / (2.0 * std::cos ((2 * k + 1) * juce::MathConstants<double>::pi / 12.0))));
    return sections;
}

TEST (DspKernels, BiquadGivesTheBitsOfJuceFilters)
{
    const auto input = noise (4096, 3);
    auto coefficients = juce::dsp::IIR::Coefficients<float>::makeHighShelf (44100.0, 1500.0f, 0.707f, 1.58f);

    juce::dsp::IIR::Filter<float> reference (coefficients);
    // The older IIRFilter keeps its own coefficient form, so a second section is loaded from it
    // and checked against processSingleSampleRaw on its own.
    juce::IIRFilter legacy;
    legacy.setCoefficients (juce::IIRCoefficients::makeHighShelf (44100.0, 1500.0, 0.707, 1.58));

    BiquadSection<float> section, legacySection;
    setFrom (section, *coefficients);
    legacySection.setCoefficients (legacy.getCoefficients().coefficients);

    for (auto x : input)
    {
        EXPECT_SAME_BITS (section.process (x), reference.processSample (x));
        EXPECT_SAME_BITS (legacySection.process (x), legacy.processSingleSampleRaw (x));
    }
}

// Four channels a lane, each with its own coefficients and input, against four plain
// cascades of two sections (the weighting of a loudness meter, four channels at once).
TEST (DspKernels, BiquadLanesRunEachChannelAsItsOwnFilter)
{
    constexpr size_t length = 2000;
    std::array<std::vector<float>, 4> inputs;
    std::array<BiquadCascade<float, 2>, 4> plain;
    BiquadCascade<Lanes<float, 4>, 2> lanes;

    for (size_t ch = 0; ch < 4; ++ch)
    {
        inputs[ch] = noise (length, 10 + (int) ch);
        // Rates of 44100, 48100, 52100 and 56100 Hz, so each lane carries different coefficients.
        const auto rate = 44100.0 + 4000.0 * (double) ch;
        setFrom (plain[ch].sections[0], *juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 37.5f, 0.5f));
        setFrom (plain[ch].sections[1], *juce::dsp::IIR::Coefficients<float>::makePeakFilter (rate, 1500.0f, 0.7f, 1.6f));
        for (size_t k = 0; k < 2; ++k)
        {
            auto& from = plain[ch].sections[k];
            auto& to = lanes.sections[k];
            // Copied from the scalar sections after setFrom, so lane ch holds the identical floats
            // of channel ch.
            to.b0.set ((int) ch, from.b0), to.b1.set ((int) ch, from.b1), to.b2.set ((int) ch, from.b2);
            to.a1.set ((int) ch, from.a1), to.a2.set ((int) ch, from.a2);
        }
    }

    for (size_t i = 0; i < length; ++i)
    {
        // One input sample per channel, channel ch in lane ch.
        const auto y = lanes.process ({ inputs[0][i], inputs[1][i], inputs[2][i], inputs[3][i] });
        for (size_t ch = 0; ch < 4; ++ch)
            ASSERT_EQ (bitsOf (y[(int) ch]), bitsOf (plain[ch].process (inputs[ch][i]))) << ch << " " << i;
    }
}

// Sections pipelined across the lanes against the same sections one after the other, over
// calls of every short length (the edge steps) and longer ones, states carried between.
TEST (DspKernels, PipelinedCascadeGivesTheBitsOfSectionsInTurn)
{
    for (auto rate : { 44100.0, 96000.0 })
    {
        const auto coefficients = butterworthSections (rate, 9000.0f);
        // Three sections run for two channels at once.
        PipelinedBiquadCascade<3, 2> pipelined;
        std::array<BiquadCascade<float, 3>, 2> inTurn;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int k = 0; k < 3; ++k)
            {
                pipelined.setCoefficients (k, ch, coefficients[(size_t) k]->getRawCoefficients());
                setFrom (inTurn[(size_t) ch].sections[(size_t) k], *coefficients[(size_t) k]);
            }
        }

        const auto left = noise (6000, 1), right = noise (6000, 2);
        size_t start = 0;
        // Zero and every short length exercise the steps where the pipeline fills and drains; the
        // lengths sum to 1414, within the 6000 noise samples.
        for (auto length : { 0, 1, 2, 3, 1, 4, 5, 64, 2, 1, 300, 7, 1024 })
        {
            // Interleaved frames: left at even indices, right at odd.
            std::vector<float> frames (2 * (size_t) length);
            for (size_t i = 0; i < (size_t) length; ++i)
                frames[2 * i] = left[start + i], frames[2 * i + 1] = right[start + i];

            int handed = 0;
            // The callback gets each frame's index and output and writes the result back into the
            // same frame.
            pipelined.process (frames.data(), length, [&] (int i, PipelinedBiquadCascade<3, 2>::Value y)
            {
                // Indices have to arrive in order, each exactly once.
                EXPECT_EQ (i, handed++);
                // outputLane gives the lane that holds a channel's finished output.
                frames[2 * (size_t) i] = y[decltype (pipelined)::outputLane (0)];
                frames[2 * (size_t) i + 1] = y[decltype (pipelined)::outputLane (1)];
            });
            // Every frame must be handed over within the call, and none for an empty call.
            EXPECT_EQ (handed, length);

            for (size_t i = 0; i < (size_t) length; ++i)
            {
                // The plain cascades keep their state across calls, so the comparison runs on
                // through every call boundary.
                ASSERT_EQ (bitsOf (frames[2 * i]), bitsOf (inTurn[0].process (left[start + i]))) << rate << " " << start + i;
                ASSERT_EQ (bitsOf (frames[2 * i + 1]), bitsOf (inTurn[1].process (right[start + i]))) << rate << " " << start + i;
            }
            start += (size_t) length;

            for (int ch = 0; ch < 2; ++ch)
            {
                // After each call the pipelined per-section states must equal the sequential ones,
                // so the next call starts from the same place.
                const auto states = pipelined.getStates (ch);
                for (size_t k = 0; k < 3; ++k)
                {
                    EXPECT_SAME_BITS (states.s1[k], inTurn[(size_t) ch].sections[k].s1);
                    EXPECT_SAME_BITS (states.s2[k], inTurn[(size_t) ch].sections[k].s2);
                }
            }
        }
    }
}

TEST (DspKernels, StateVariableStageGivesTheBitsOfJuceFilter)
{
    const auto input = noise (3000, 5);
    for (auto type : { juce::dsp::StateVariableTPTFilterType::lowpass, juce::dsp::StateVariableTPTFilterType::highpass,
                       juce::dsp::StateVariableTPTFilterType::bandpass })
    {
        constexpr double rate = 48000.0;
        constexpr float cutoff = 2345.0f;
        juce::dsp::StateVariableTPTFilter<float> reference;
        reference.setType (type);
        reference.prepare ({ rate, 512, 1 });
        reference.setCutoffFrequency (cutoff);

        const auto resonance = 1.0f / std::sqrt (2.0f);
        // Worked as the reference works them: at 2345 Hz and 48 kHz, g = tan(0.1535) ≈ 0.1547, R2
        // ≈ 1.414 and h = 1 / (1 + 0.219 + 0.024) ≈ 0.805.
        const auto g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / rate));
        const auto R2 = static_cast<float> (1.0 / resonance);
        const auto h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));

        StateVariableStage<float> stage;
        StateVariableStage<Lanes<float, 4>> lanes;
        for (auto x : input)
        {
            const auto out = stage.process (x, g, g + R2, h);
            // The lane form gets the same input in every lane, so any lane, here the last, must
            // match the scalar.
            const auto laneOut = lanes.process (x, g, g + R2, h);
            const auto chosen = type == juce::dsp::StateVariableTPTFilterType::lowpass    ? out.lowPass
                              : type == juce::dsp::StateVariableTPTFilterType::highpass ? out.highPass
                                                                                        : out.bandPass;
            const auto laneChosen = type == juce::dsp::StateVariableTPTFilterType::lowpass    ? laneOut.lowPass
                                  : type == juce::dsp::StateVariableTPTFilterType::highpass ? laneOut.highPass
                                                                                            : laneOut.bandPass;
            ASSERT_EQ (bitsOf (chosen), bitsOf (reference.processSample (0, x)));
            ASSERT_EQ (bitsOf (laneChosen[3]), bitsOf (chosen));
        }
    }
}

// The all-pass of the reverb's diffusers, stepped beside the element it describes: the line
// is a plain ring here, read at a whole delay.
TEST (DspKernels, DampedAllpassGivesTheBitsOfTheDiffuseDelay)
{
    using Element = BasicDiffuseDelay<float, juce::dsp::DelayLineInterpolationTypes::None>;
    constexpr int delay = 37;
    Element element;
    element.delayLine.prepare ({ 24000.0, 512, 1 });
    element.sampleRate = 24000.0f;
    element.gain = 0.62f;
    element.setDampingAmount (0.3f);
    element.setDelay ((float) delay);

    DampedAllpass<float> allpass;
    DampedAllpass<Lanes<float, 4>> lanes;
    // With delay + 1 = 38 slots, reading the slot after the one just written gives the value
    // written 37 samples earlier.
    std::vector<float> ring (delay + 1, 0.0f);
    std::vector<Lanes<float, 4>> laneRing (delay + 1);
    size_t write = 0;

    for (auto x : noise (5000, 9))
    {
        // The line's input is taken from the all-pass before process updates its state, and the
        // slot is written before it is read.
        ring[write] = allpass.lineInput (x);
        laneRing[write] = lanes.lineInput (x);
        const auto read = (write + 1) % ring.size();   // delay samples behind the write
        const auto y = allpass.process (x, ring[read], element.gain, element.smoothing);
        const auto laneY = lanes.process (x, laneRing[read], element.gain, element.smoothing);
        write = read;

        ASSERT_EQ (bitsOf (y), bitsOf (element.processSample (x)));
        ASSERT_EQ (bitsOf (laneY[1]), bitsOf (y));
        // The internal state and feedback term are checked against the element's fields as well,
        // so a difference hidden by the output would still fail.
        ASSERT_EQ (bitsOf (allpass.state), bitsOf (element.state));
        ASSERT_EQ (bitsOf (allpass.feedback), bitsOf (element.feedbackTerm));
    }
}

// Undamped, an impulse comes out as g and then as 1, -g, g^2, ... once a loop, so its energy
// is g^2 + 1 / (1 - g^2); damping softens every return and takes energy out.
TEST (DspKernels, DampedAllpassImpulseCarriesItsEnergyUntilDamped)
{
    constexpr size_t delay = 23;
    constexpr float gain = 0.7f;
    // With g = 0.7: 0.49 + 1 / 0.51 ≈ 2.451.
    const auto undampedEnergy = gain * gain + 1.0 / (1.0 - gain * gain);
    for (auto smoothing : { 0.0f, 0.4f })
    {
        DampedAllpass<float> allpass;
        // Here the ring has exactly delay slots and each slot is read before it is overwritten, so
        // the value read was written delay samples earlier.
        std::vector<float> ring (delay, 0.0f);
        double energy = 0.0;
        // A return every 23 samples gives about 4348 returns, each 0.49 times the energy of the
        // last, so the sum has long settled.
        for (size_t i = 0; i < 100000; ++i)
        {
            const auto x = i == 0 ? 1.0f : 0.0f;
            const auto delayed = ring[i % delay];
            ring[i % delay] = allpass.lineInput (x);
            const auto y = allpass.process (x, delayed, gain, smoothing);
            energy += (double) y * y;
        }
        if (smoothing == 0.0f)
            EXPECT_NEAR (energy, undampedEnergy, 1.0e-5);
        else
            EXPECT_LT (energy, 0.9 * undampedEnergy);
    }
}

//==============================================================================
TEST (DspKernels, LaneHelpersChooseAsTheScalarFunctionsDo)
{
    // Signs of zero, tiny values for snapToZero, and infinity.
    const float values[] = { -2.5f, -0.0f, 0.0f, 1.0e-9f, -1.0e-9f, 3.0f, std::numeric_limits<float>::infinity(), 7.5f };
    const auto a = Lanes<float, 8>::load (values);
    const auto b = Lanes<float, 8> (0.0f);
    const auto flushed = snapToZero (a);
    const auto magnitudes = abs (a);
    const auto smaller = min (a, b), larger = max (a, b);
    const auto signs = copySign (Lanes<float, 8> (1.0f), a);
    // Conversion truncates toward zero: -2.7 gives -2, -0.5 gives 0 and 100.9 gives 100.
    const auto truncated = convert<std::int32_t> (Lanes<float, 8> (-2.7f, -0.5f, 0.5f, 1.5f, 2.7f, 100.9f, -100.9f, 0.0f));
    const int expectedTruncation[] = { -2, 0, 0, 1, 2, 100, -100, 0 };

    for (int lane = 0; lane < 8; ++lane)
    {
        auto scalar = values[lane];
        // JUCE flushes in place; the lane form and the scalar vkdsp form must both give its
        // result.
        juce::dsp::util::snapToZero (scalar);
        EXPECT_SAME_BITS (flushed[lane], scalar);
        EXPECT_SAME_BITS (vkdsp::snapToZero (values[lane]), scalar);
        EXPECT_SAME_BITS (magnitudes[lane], std::abs (values[lane]));
        EXPECT_SAME_BITS (smaller[lane], std::min (values[lane], 0.0f));
        EXPECT_SAME_BITS (larger[lane], std::max (values[lane], 0.0f));
        EXPECT_SAME_BITS (signs[lane], std::copysign (1.0f, values[lane]));
        EXPECT_EQ (truncated[lane], expectedTruncation[lane]);
    }

    // 7.5 and infinity exceed 5, so any holds but all does not; nothing exceeds infinity.
    EXPECT_TRUE ((a > Lanes<float, 8> (5.0f)).any());
    EXPECT_FALSE ((a > Lanes<float, 8> (5.0f)).all());
    EXPECT_FALSE ((a > Lanes<float, 8> (std::numeric_limits<float>::infinity())).any());

    // Indices 8 and up pick from the second argument, so 8 and 9 give 9.0 twice, then lanes 0 to 5
    // of a follow: a shifted up two lanes.
    const auto picked = shuffle<8, 9, 0, 1, 2, 3, 4, 5> (a, Lanes<float, 8> (9.0f));
    const float expectedPick[] = { 9.0f, 9.0f, -2.5f, -0.0f, 0.0f, 1.0e-9f, -1.0e-9f, 3.0f };
    for (int lane = 0; lane < 8; ++lane)
        EXPECT_SAME_BITS (picked[lane], expectedPick[lane]);
}
// The pitch engine's per-bin loops branch and compact on lane bits and take maxima and roots
// the way the SSE instructions they replace did; a lane out of place would move or drop a peak.
TEST (DspKernels, LaneOpsGiveTheBitsAndChoicesOfTheInstructionsTheyReplace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = { -2.5f, -0.0f, 0.0f, nan, 1.0e-30f, 3.0f, std::numeric_limits<float>::infinity(), 7.5f };
    const float others[] = { 1.0f, 0.0f, -0.0f, 1.0f, nan, 3.0f, 2.0f, 8.0f };
    const auto a = Lanes<float, 8>::load (values), b = Lanes<float, 8>::load (others);
    // The first value where it is strictly greater, otherwise the second: lane 1 gives 0.0 and
    // lane 2 gives -0.0, and both NaN lanes give the second value.
    const auto larger = greaterOrSecond (a, b);
    const auto roots = squareRoot (abs (a));
    const auto narrowLarger = greaterOrSecond (Lanes<float, 4>::load (values + 4), Lanes<float, 4>::load (others + 4));

    int expectedBits = 0;
    for (int lane = 0; lane < 8; ++lane)
    {
        // Only lane 6, infinity against 2, is greater, so expectedBits is 64 and its upper four
        // bits are 4.
        expectedBits |= (values[lane] > others[lane] ? 1 : 0) << lane;
        EXPECT_SAME_BITS (larger[lane], values[lane] > others[lane] ? values[lane] : others[lane]); // NaN or equal: the second
        EXPECT_SAME_BITS (roots[lane], std::sqrt (std::abs (values[lane])));
    }
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_SAME_BITS (narrowLarger[lane], larger[lane + 4]);

    EXPECT_EQ (laneBits (a > b), expectedBits);
    EXPECT_EQ (laneBits (Lanes<float, 4>::load (values + 4) > Lanes<float, 4>::load (others + 4)), expectedBits >> 4);
    // 5 and 7 exceed 3, setting bits 1 and 3.
    EXPECT_EQ (laneBits (Lanes<std::int32_t, 4> (1, 5, 2, 7) > Lanes<std::int32_t, 4> (3)), 0b1010);
    // Each index selects four lane bits of the eight: 0 gives lanes 0 to 3, 1 gives lanes 4 to 7.
    EXPECT_EQ (quarterLaneBits<0> (a > b), expectedBits & 15);
    EXPECT_EQ (quarterLaneBits<1> (a > b), expectedBits >> 4);
    EXPECT_FALSE (allLanesSet (a > b));
    EXPECT_FALSE (allLanesSet (a <= b)); // the NaN lanes are false both ways
    EXPECT_TRUE (allLanesSet (Lanes<float, 8> (1.0f) > Lanes<float, 8> (0.0f)));
    EXPECT_TRUE (allLanesSet (Lanes<float, 4> (1.0f) > Lanes<float, 4> (0.0f)));
    // The last lane is negative, so not all lanes are set.
    EXPECT_FALSE (allLanesSet (Lanes<float, 8> (1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f) > Lanes<float, 8> (0.0f)));
}
} // namespace
