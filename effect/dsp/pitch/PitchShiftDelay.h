#pragma once

#include "effect/dsp/DryWetBlend.h"
#include "effect/dsp/FastMath.h"
#include "effect/dsp/FirstOrderTptFilter.h"
#include "effect/dsp/pitch/RubberBandPitchShifter.h"
#include "framework/processor/dsp/Lanes.h"
#include "framework/processor/dsp/StateVariableStage.h"
#include "framework/processor/dsp/Tangent.h"
#include "framework/processor/dsp/Tanh.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

/** Stereo feedback delay whose loop runs through a pitch shifter, so every repeat is
    transposed once more than the one before. Around the shifter the loop holds a noisy
    soft saturation, a fourth-order low-pass and a smoothed high-pass/low-pass pair; the
    delay times move with a sine LFO, a slow random wander, a flutter and filtered noise.

    The line is shortened by the shifter's latency so the time around the loop equals the
    set delay time. process() returns the wet signal (through the block's own dry/wet stage).

    prepare() allocates; reset(), the setters and process() never allocate or lock. Every
    setter takes effect from the next sample processed (the delay times, the feedback, the
    LFO depth and the cutoffs glide there).
*/
class PitchShiftDelay
{
public:
    /** The argument is kept for the owner's convenience; the block always runs at the
        rate it is prepared with. */
    explicit PitchShiftDelay (bool runsOversampled = false);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    /** Replaces a 2-channel block (at most the prepared block size) with the wet signal. */
    void process (juce::dsp::AudioBlock<float>& block);

    /** a.process (blockA) and b.process (blockB) at once, with the same results: the two
        loops share the vector lanes of their filter and saturation arithmetic. Blocks of
        different lengths are simply processed one after the other. */
    static void processPair (PitchShiftDelay& a, juce::dsp::AudioBlock<float>& blockA,
                             PitchShiftDelay& b, juce::dsp::AudioBlock<float>& blockB);

    /** Bends baseDelayMs apart by stereoSpread into the left and right loop times, which
        glide there, and picks the pitch engine whose latency the shorter time can hold.
        Call it after writing either field. */
    void setStereoDelayTimes();

    void setTranspose (float semitones);
    void setFeedback (float newFeedback);
    void setLfoRate (float newRateHz);
    void setLfoDepth (float newDepth);
    void setLowpassCutoff (float newCutoffHz);
    void setHighpassCutoff (float newCutoffHz);
    /** Writes wetMix and hands it to the block's own dry/wet stage at once (reset() and
        prepare() hand over whatever wetMix holds). */
    void setWetMix (float proportion);

    /** Seeds the block's four noise sources from one number, so that two delays fed alike
        give the same output (the sources otherwise seed themselves). */
    void setRandomSeed (juce::int64 seed) noexcept;

    /** Offsets the shifter's frame grid by a fraction of its interval, so that two delays run
        side by side spread their frame work. */
    void setHopPhase (float fractionOfInterval) noexcept { pitchShifter.setHopPhase (fractionOfInterval); }

    float getDelayMsLeft() const noexcept { return delayMsLeft; }
    float getDelayMsRight() const noexcept { return delayMsRight; }
    bool isShifterActive() const noexcept { return shifterActive; }
    int getMaxDelaySamples() const noexcept { return maxDelaySamples; }
    const RubberBandPitchShifter& getPitchShifter() const noexcept { return pitchShifter; }

    /** The loop's saturation curve: the shared tanh kernel (within 2e-7 of tanh). */
    static float saturate (float x) noexcept { return vkdsp::fastTanh (x); }

    /** tan for filter coefficients: the effect's inline tan (within 1e-6 relative, in fact
        about 1e-15, for 0 < x < 1.5), several times cheaper than std::tan; other arguments,
        where the inline one is not meant to serve, take std::tan. */
    static double tanForCoefficient (double x) noexcept
    {
        if (! (x > 0.0 && x < 1.5))
            return std::tan (x);
        return fastmath::tan (x);
    }

    /** The damping term 2R of the loop's state-variable filters (Butterworth resonance). */
    static float stateVariableDamping() noexcept
    {
        const float resonance = 1.0f / std::sqrt (2.0f);
        return static_cast<float> (1.0 / resonance);
    }

    /** The loop's state-variable coefficients g and h for a cutoff, JUCE's maths. */
    static void stateVariableCoefficients (double rate, float hz, float& g, float& h) noexcept
    {
        const float R2 = stateVariableDamping();
        g = static_cast<float> (tanForCoefficient (juce::MathConstants<double>::pi * limitedCutoff (hz, rate) / rate));
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    /** The loop's cutoffs are fixed in hertz (the saturation filter's 15375 Hz, the down
        delay's low-pass up to 12.5 kHz), so at a low host rate without oversampling they can
        lie at or past Nyquist, where the filter's tangent turns negative and the loop blows
        up. They stop just below it instead; at 32 kHz and above none of them gets there. */
    static float limitedCutoff (float hz, double rate) noexcept
    {
        return std::min (hz, static_cast<float> (0.49 * rate));
    }

    /** stateVariableCoefficients() for N cutoffs at once, each at its own rate, with the same
        IEEE operations lane by lane, so the same results. Returns false, leaving g and h
        alone, when a cutoff lies outside the inline tangent's range (then every lane takes
        stateVariableCoefficients()); the limit to below Nyquist lies outside it too. */
    template <int N>
    VK_LANES_INLINE static bool stateVariableCoefficientLanes (vkdsp::Lanes<double, N> rates, vkdsp::Lanes<float, N> hz,
                                                               vkdsp::Lanes<float, N>& g, vkdsp::Lanes<float, N>& h) noexcept
    {
        using Doubles = vkdsp::Lanes<double, N>;
        using Floats = vkdsp::Lanes<float, N>;
        const Doubles x = Doubles (juce::MathConstants<double>::pi) * vkdsp::convert<double> (hz) / rates;
        if (! ((x > Doubles (0.0)) & (x < Doubles (1.5))).all())
            return false;

        const Floats gFloat = vkdsp::convert<float> (vkdsp::tangent (x));
        const Floats dampingTerm = Floats (stateVariableDamping()) * gFloat;
        const Floats squareTerm = gFloat * gFloat;
        const Doubles sum = (Doubles (1.0) + vkdsp::convert<double> (dampingTerm)) + vkdsp::convert<double> (squareTerm);
        g = gFloat;
        h = vkdsp::convert<float> (Doubles (1.0) / sum);
        return true;
    }

    /** stateVariableCoefficients() for two cutoffs at once: the loop's high-pass and low-pass
        glide together, and their divisions and tangents then cost one vector operation
        instead of two. */
    static void stateVariableCoefficientPair (double rate, const float (&hz)[2], float (&g)[2], float (&h)[2]) noexcept
    {
        vkdsp::Lanes<float, 2> gLanes, hLanes;
        if (stateVariableCoefficientLanes<2> (vkdsp::Lanes<double, 2> (rate), vkdsp::Lanes<float, 2> (hz[0], hz[1]), gLanes, hLanes))
        {
            g[0] = gLanes[0], g[1] = gLanes[1];
            h[0] = hLanes[0], h[1] = hLanes[1];
            return;
        }
        stateVariableCoefficients (rate, hz[0], g[0], h[0]);
        stateVariableCoefficients (rate, hz[1], g[1], h[1]);
    }

    /** Fourth-order Linkwitz-Riley low-pass (two cascaded state-variable stages with the
        same coefficients), the maths of juce::dsp::LinkwitzRileyFilter, two channels. The
        loop runs its stages inline, side by side with its other filters; the coefficients
        follow setCutoffFrequency() from the next process(). */
    struct LinkwitzRileyLowpass
    {
        void setCutoffFrequency (float hz) noexcept { cutoffHz = hz; }
        float getCutoffFrequency() const noexcept   { return cutoffHz; }

        float cutoffHz = 2000.0f;
        float designedHz = -1.0f;   // the cutoff g and h were designed for; -1 after prepare()
        float g = 0.0f, R2 = 0.0f, h = 0.0f;
        float s1[2] {}, s2[2] {}, s3[2] {}, s4[2] {};

        void design (double rate) noexcept
        {
            designedHz = cutoffHz;
            g = (float) tanForCoefficient (juce::MathConstants<double>::pi * limitedCutoff (cutoffHz, rate) / rate);
            R2 = (float) std::sqrt (2.0);
            h = (float) (1.0 / (1.0 + R2 * g + g * g));
        }

        void reset() noexcept
        {
            for (auto* state : { s1, s2, s3, s4 })
                state[0] = state[1] = 0.0f;
        }

        void snapToZero() noexcept
        {
            for (auto* state : { s1, s2, s3, s4 })
                for (int ch = 0; ch < 2; ++ch)
                    juce::dsp::util::snapToZero (state[ch]);
        }
    };

    // Settings the owner writes directly. After baseDelayMs or stereoSpread, call
    // setStereoDelayTimes(); the others are read by every process(), wetMix also by reset().

    /** The loop time in ms before the stereo spread bends it apart. */
    float baseDelayMs = 250.0f;
    /** -1 to 1: how far apart the left and right loop times lie (the negative side makes the
        left one the longer). */
    float stereoSpread = 0.0f;
    /** 0 (dry) to 1 (wet): the block's own dry/wet stage. */
    float wetMix = 0.5f;
    /** 0 to 1: the wander, flutter and noise in the loop. */
    float driftAmount = 0.0f;
    /** The level the loop's saturation bends towards. */
    float saturationCeiling = 4.0f;
    /** The low-pass right after the saturation. */
    LinkwitzRileyLowpass saturationLowpass;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using InlineRandom = fastmath::InlineRandom;

    /** Four lanes: left and right of one delay, then left and right of a second one run
        alongside (or a copy of the first), so the loop's per-channel arithmetic runs once
        for all of them. */
    using LoopLanes = vkdsp::Lanes<float, 4>;
    using LaneStage = vkdsp::StateVariableStage<LoopLanes>;

    /** Coefficients and state of a topology-preserving state-variable filter, the same maths
        as JUCE's, kept here so it runs inline (as a LaneStage) and recomputes its
        coefficients only when the cutoff moves. */
    struct StateVariable
    {
        float cutoffHz = -1.0f;
        float g = 0.0f, h = 0.0f, R2 = 0.0f;
        float s1[2] {}, s2[2] {};

        void setCoefficients (float hz, float newG, float newH) noexcept
        {
            cutoffHz = hz;
            R2 = stateVariableDamping();
            g = newG;
            h = newH;
        }

        void reset() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = 0.0f; }
        void snapToZero() noexcept
        {
            for (auto* state : { s1, s2 })
                for (int ch = 0; ch < 2; ++ch)
                    juce::dsp::util::snapToZero (state[ch]);
        }
    };

    // The loop runs in chunks of at most this many samples (see runTogether()).
    static constexpr int chunkLength = 32;

    /** What one delay's loop works with during a call. */
    struct CallState
    {
        float* left = nullptr;
        float* right = nullptr;
        const float* delayLeft = nullptr;   // line delay per sample, in samples
        const float* delayRight = nullptr;
        float* lines[2] {};
        int length = 4;
        float upperLimit = 3.0f;
        int position = 0;
        float drift = 0.0f;
        bool blendWithDry = false;
        InlineRandom loopNoise;
    };

    /** Lanes of per-sample values for a chunk: sample i of group g, channel c, sits at
        4 i + 2 g + c. */
    struct ChunkLanes;

    /** The loop filters' coefficients for one sample, four lanes each. */
    struct FilterLanes;

    static LoopLanes pairOf (float forA, float forB) noexcept { return { forA, forA, forB, forB }; }
    static LaneStage stageLanes (const float (&firstA)[2], const float (&secondA)[2],
                                 const float (&firstB)[2], const float (&secondB)[2]) noexcept;
    static void storeStage (const LaneStage& stage, int group, float (&first)[2], float (&second)[2]) noexcept;
    template <int count>
    static bool stepsCommute (const CallState* calls, int first, int length) noexcept;
    static FilterLanes glidingCoefficients (const ChunkLanes& lanes, int i) noexcept;
    static FilterLanes steadyCoefficients (const PitchShiftDelay& a, const PitchShiftDelay& b) noexcept;

    CallState beginCall (juce::dsp::AudioBlock<float>& block) noexcept;
    void endCall (CallState& call, juce::dsp::AudioBlock<float>& block) noexcept;
    void readTaps (CallState& call, ChunkLanes& lanes, int group, int k, int i) noexcept;
    void shiftLoop (ChunkLanes& lanes, int group, int i) noexcept;
    bool glideFilters (ChunkLanes& lanes, int group, int length) noexcept;
    static void processTogether (PitchShiftDelay* const* delays, juce::dsp::AudioBlock<float>* const* blocks, int count) noexcept;
    template <int count>
    static void runTogether (PitchShiftDelay* const* delays, juce::dsp::AudioBlock<float>* const* blocks) noexcept;

    DryWetBlend dryWetMixer;

    float feedback = 0.0f;
    float lfoRate = 1.0f;
    float lfoDepth = 0.0f;
    float transposeSemitones = 12.0f;
    float lowpassHz = 18000.0f;
    float highpassHz = 60.0f;

    float delayMsLeft = 250.0f;
    float delayMsRight = 250.0f;
    bool shifterActive = true;
    float lastTransposition = 12.0f;
    int maxDelaySamples = 192000;
    double preparedRate = 96000.0;
    int wanderCounter = 0;
    int wanderPeriod = 96000;

    Smoother feedbackSmoother, depthSmoother, lowpassSmoother, highpassSmoother;
    Smoother delayLeftSmoother, delayRightSmoother, wanderASmoother, wanderBSmoother;

    fastmath::SineOscillator lfo, flutter;

    juce::Random delayNoiseRandom, loopNoiseRandom, wanderARandom, wanderBRandom;
    FirstOrderTptFilter<1> delayNoiseFilter, driveNoiseFilter, feedbackNoiseFilter;

    // The loop lines as plain rings: both are written and read once per sample, so they
    // share one position that steps backwards, as JUCE's delay line does, with the same
    // linear interpolation but without its per-sample modulo.
    std::vector<float> leftLine, rightLine;
    int lineLength = 4;
    int linePosition = 0;
    StateVariable highPass, lowPass;

    juce::AudioBuffer<float> delayTimes;
    enum { lfoArgumentRow, flutterArgumentRow, depthRow, noiseRow, wanderARow, wanderBRow, modulationSumRow, numModulationRows };
    juce::AudioBuffer<float> modulationRows;   // per-sample modulation terms of a call
    RubberBandPitchShifter pitchShifter;
};
