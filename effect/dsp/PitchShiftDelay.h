#pragma once

#include "effect/dsp/DryWetBlend.h"
#include "effect/dsp/FastMath.h"
#include "effect/dsp/FirstOrderTptFilter.h"
#include "effect/dsp/RubberBandPitchShifter.h"

#include <juce_dsp/juce_dsp.h>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

/** Stereo feedback delay whose loop runs through a pitch shifter, so every repeat is
    transposed once more than the one before. Around the shifter the loop holds a noisy
    soft saturation, a fourth-order low-pass and a smoothed high-pass/low-pass pair; the
    delay times move with a sine LFO, a slow random wander, a flutter and filtered noise.

    The line is shortened by the shifter's latency so the time around the loop equals the
    set delay time. process() returns the wet signal (through the block's own dry/wet stage).
*/
class PitchShiftDelay
{
public:
    /** The argument is kept for the owner's convenience; the block always runs at the
        rate it is prepared with. */
    explicit PitchShiftDelay (bool runsOversampled = false);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    /** Turns baseDelayMs and stereoSpread into the left and right targets and picks the
        engine whose latency fits the shorter of the two. Call after writing those two. */
    void setStereoDelayTimes();

    void setTranspose (float semitones);
    void setFeedback (float newFeedback);
    void setLfoRate (float newRateHz);
    void setLfoDepth (float newDepth);
    void setLowpassCutoff (float newCutoffHz);
    void setHighpassCutoff (float newCutoffHz);

    /** Replaces a 2-channel block (at most the prepared block size) with the wet signal. */
    void process (juce::dsp::AudioBlock<float>& block);

    /** a.process (blockA) and b.process (blockB) at once, with the same results: the two
        loops share the vector lanes of their filter and saturation arithmetic. Blocks of
        different lengths are simply processed one after the other. */
    static void processPair (PitchShiftDelay& a, juce::dsp::AudioBlock<float>& blockA,
                             PitchShiftDelay& b, juce::dsp::AudioBlock<float>& blockB);

    /** Seeds the block's four noise sources from one number, so that two delays fed alike
        give the same output (the sources otherwise seed themselves). */
    void setRandomSeed (juce::int64 seed) noexcept;

    float getDelayMsLeft() const noexcept { return delayMsLeft; }
    float getDelayMsRight() const noexcept { return delayMsRight; }
    bool isShifterActive() const noexcept { return shifterActive; }
    int getMaxDelaySamples() const noexcept { return maxDelaySamples; }
    const RubberBandPitchShifter& getPitchShifter() const noexcept { return pitchShifter; }

    /** Offsets the shifter's frame grid by a fraction of its interval (from the next reset or
        prepare on), so that two delays run side by side spread their frame work. */
    void setHopPhase (float fractionOfInterval) noexcept { pitchShifter.setHopPhase (fractionOfInterval); }

    /** The loop's saturation curve: tanh to within 2e-7 absolute for every input, several
        times cheaper than std::tanh. A rational (7, 6) approximant serves |x| <= 2, where
        it is exact to 1.2e-8; beyond, 1 - 2 / (e^2|x| + 1) with e^y from a sixth-order
        polynomial on a power-of-two range reduction. Odd and monotonic. */
    static float saturate (float x) noexcept
    {
        const float magnitude = std::abs (x);
        if (! (magnitude > 2.0f)) // NaN stays NaN through the rational branch
            return tanhRational (x);

        if (magnitude >= 9.0f) // tanh (9) is 1 - 3e-8
            return std::copysign (1.0f, x);

        // e^(2|x|) = 2^t with t in (2.88, 26); 2^t = 2^n * e^(f ln 2), |f| <= 0.5.
        const float t = 2.8853900817779268f * magnitude;
        const int n = (int) (t + 0.5f);
        const float z = (t - (float) n) * 0.69314718055994531f;
        const float series = 1.0f + z * (1.0f + z * (0.5f + z * (1.0f / 6.0f + z * (1.0f / 24.0f + z * (1.0f / 120.0f + z * (1.0f / 720.0f))))));
        const std::uint32_t scaleBits = (std::uint32_t) (n + 127) << 23;
        float scale;
        std::memcpy (&scale, &scaleBits, sizeof (scale));
        return std::copysign (1.0f - 2.0f / (series * scale + 1.0f), x);
    }

    /** tan for filter coefficients: the effect's inline tan (within 1e-6 relative, in fact
        about 1e-15, for 0 < x < 1.5), several times cheaper than std::tan; other arguments,
        where the inline one is not meant to serve, take std::tan. */
    static double tanForCoefficient (double x) noexcept
    {
        if (! (x > 0.0 && x < 1.5))
            return std::tan (x);
        return fastmath::tan (x);
    }

    /** The rational branch of saturate(), for floats and for both channels at once. */
    template <typename Value>
#if defined(__GNUC__)
    __attribute__ ((always_inline))
#endif
    static Value tanhRational (Value x) noexcept
    {
        const Value y = x * x;
        const Value numerator = 135135.0f + y * (17325.0f + y * (378.0f + y));
        const Value denominator = 135135.0f + y * (62370.0f + y * (3150.0f + y * 28.0f));
        return x * numerator / denominator;
    }

    using InlineRandom = fastmath::InlineRandom;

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

    /** stateVariableCoefficients() for two cutoffs at once, with the same IEEE operations lane
        by lane, so the same results: the loop's high-pass and low-pass glide together, and
        their divisions and tangents then cost one vector operation instead of two. */
    static void stateVariableCoefficientPair (double rate, const float (&hz)[2], float (&g)[2], float (&h)[2]) noexcept
    {
#if defined(__SSE2__)
        const __m128d x = _mm_div_pd (_mm_mul_pd (_mm_set1_pd (juce::MathConstants<double>::pi), _mm_setr_pd ((double) hz[0], (double) hz[1])),
                                      _mm_set1_pd (rate));
        const int inRange = _mm_movemask_pd (_mm_and_pd (_mm_cmpgt_pd (x, _mm_setzero_pd()), _mm_cmplt_pd (x, _mm_set1_pd (1.5))));
        if (inRange == 3)
        {
            const __m128d tangent = tangentPair (x);
            const auto constant = [] (double value) { return _mm_set1_pd (value); };

            const __m128 gFloat = _mm_cvtpd_ps (tangent);
            const __m128 dampingTerm = _mm_mul_ps (_mm_set1_ps (stateVariableDamping()), gFloat);
            const __m128 squareTerm = _mm_mul_ps (gFloat, gFloat);
            const __m128d sum = _mm_add_pd (_mm_add_pd (constant (1.0), _mm_cvtps_pd (dampingTerm)), _mm_cvtps_pd (squareTerm));
            const __m128 hFloat = _mm_cvtpd_ps (_mm_div_pd (constant (1.0), sum));

            g[0] = _mm_cvtss_f32 (gFloat);
            g[1] = _mm_cvtss_f32 (_mm_shuffle_ps (gFloat, gFloat, _MM_SHUFFLE (1, 1, 1, 1)));
            h[0] = _mm_cvtss_f32 (hFloat);
            h[1] = _mm_cvtss_f32 (_mm_shuffle_ps (hFloat, hFloat, _MM_SHUFFLE (1, 1, 1, 1)));
            return;
        }
#endif
        stateVariableCoefficients (rate, hz[0], g[0], h[0]);
        stateVariableCoefficients (rate, hz[1], g[1], h[1]);
    }

    // Settings the owner writes directly.
    float baseDelayMs = 250.0f;
    float stereoSpread = 0.0f;
    float wetMix = 0.5f;
    float driftAmount = 0.0f;
    float saturationCeiling = 4.0f;
    juce::dsp::LinkwitzRileyFilter<float> saturationLowpass;
    DryWetBlend dryWetMixer;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** Four lanes: left and right of one delay, then left and right of a second one run
        alongside (or a copy of the first), so the loop's per-channel arithmetic runs once
        for all of them. Every operation is the IEEE operation the scalar code does, lane by
        lane (no fused multiply-adds are generated for this target), so the results are the
        same whichever lanes a delay runs in. */
    struct LoopLanes
    {
#if defined(__SSE2__)
        __m128 lanes;

        LoopLanes (__m128 v) noexcept : lanes (v) {}
        LoopLanes (float all) noexcept : lanes (_mm_set1_ps (all)) {}
        LoopLanes (float a, float b, float c, float d) noexcept : lanes (_mm_setr_ps (a, b, c, d)) {}
        static LoopLanes load (const float* aligned) noexcept { return _mm_load_ps (aligned); }
        void store (float* aligned) const noexcept { _mm_store_ps (aligned, lanes); }
        LoopLanes abs() const noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), lanes); }
        bool anyAbove (float limit) const noexcept { return _mm_movemask_ps (_mm_cmpgt_ps (lanes, _mm_set1_ps (limit))) != 0; }
        LoopLanes evenLanesTwice() const noexcept { return _mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (2, 2, 0, 0)); }
        LoopLanes oddLanesTwice() const noexcept { return _mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (3, 3, 1, 1)); }
        friend LoopLanes operator+ (LoopLanes a, LoopLanes b) noexcept { return _mm_add_ps (a.lanes, b.lanes); }
        friend LoopLanes operator- (LoopLanes a, LoopLanes b) noexcept { return _mm_sub_ps (a.lanes, b.lanes); }
        friend LoopLanes operator* (LoopLanes a, LoopLanes b) noexcept { return _mm_mul_ps (a.lanes, b.lanes); }
        friend LoopLanes operator/ (LoopLanes a, LoopLanes b) noexcept { return _mm_div_ps (a.lanes, b.lanes); }
#else
        float v[4];

        LoopLanes (float all) noexcept : v { all, all, all, all } {}
        LoopLanes (float a, float b, float c, float d) noexcept : v { a, b, c, d } {}
        static LoopLanes load (const float* p) noexcept { return { p[0], p[1], p[2], p[3] }; }
        void store (float* p) const noexcept { std::memcpy (p, v, sizeof (v)); }
        LoopLanes abs() const noexcept { return { std::abs (v[0]), std::abs (v[1]), std::abs (v[2]), std::abs (v[3]) }; }
        bool anyAbove (float limit) const noexcept { return v[0] > limit || v[1] > limit || v[2] > limit || v[3] > limit; }
        LoopLanes evenLanesTwice() const noexcept { return { v[0], v[0], v[2], v[2] }; }
        LoopLanes oddLanesTwice() const noexcept { return { v[1], v[1], v[3], v[3] }; }
        template <typename Op>
        static LoopLanes apply (LoopLanes a, LoopLanes b, Op op) noexcept
        { return { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) }; }
        friend LoopLanes operator+ (LoopLanes a, LoopLanes b) noexcept { return apply (a, b, [] (float x, float y) { return x + y; }); }
        friend LoopLanes operator- (LoopLanes a, LoopLanes b) noexcept { return apply (a, b, [] (float x, float y) { return x - y; }); }
        friend LoopLanes operator* (LoopLanes a, LoopLanes b) noexcept { return apply (a, b, [] (float x, float y) { return x * y; }); }
        friend LoopLanes operator/ (LoopLanes a, LoopLanes b) noexcept { return apply (a, b, [] (float x, float y) { return x / y; }); }
#endif
    };

    // Runs several times a sample in the loop, so it must not become a call.
#if defined(__GNUC__)
    __attribute__ ((always_inline))
#endif
    static LoopLanes saturate (LoopLanes x) noexcept
    {
        if (x.abs().anyAbove (2.0f))
        {
            alignas (16) float values[4];
            x.store (values);
            for (auto& value : values)
                value = saturate (value);
            return LoopLanes::load (values);
        }
        return tanhRational (x);
    }

    /** One topology-preserving state-variable stage on all four lanes, JUCE's maths. The
        state lives in locals for a call, so it stays in registers. */
    struct LaneStage
    {
        LoopLanes s1, s2;

        LaneStage (const float (&firstA)[2], const float (&secondA)[2], const float (&firstB)[2], const float (&secondB)[2]) noexcept
            : s1 (firstA[0], firstA[1], firstB[0], firstB[1]), s2 (secondA[0], secondA[1], secondB[0], secondB[1]) {}

        /** Hands lanes 0-1 (group 0) or 2-3 (group 1) back to a delay's state. */
        void store (int group, float (&first)[2], float (&second)[2]) const noexcept
        {
            alignas (16) float a[4], b[4];
            s1.store (a);
            s2.store (b);
            first[0] = a[2 * group], first[1] = a[2 * group + 1];
            second[0] = b[2 * group], second[1] = b[2 * group + 1];
        }

        template <bool highPass>
        LoopLanes process (LoopLanes input, LoopLanes g, LoopLanes gPlusR2, LoopLanes h) noexcept
        {
            const LoopLanes yHP = h * (input - s1 * gPlusR2 - s2);
            const LoopLanes yBP = yHP * g + s1;
            s1 = yHP * g + yBP;
            const LoopLanes yLP = yBP * g + s2;
            s2 = yBP * g + yLP;
            return highPass ? yHP : yLP;
        }
    };

    /** Coefficients and state of a topology-preserving state-variable filter, the same maths
        as JUCE's, kept here so it runs inline (as a LaneStage) and recomputes its
        coefficients only when the cutoff moves. */
    struct StateVariable
    {
        float cutoffHz = -1.0f;
        float g = 0.0f, h = 0.0f, R2 = 0.0f;
        float s1[2] {}, s2[2] {};

        void setCutoff (double rate, float hz) noexcept
        {
            cutoffHz = hz;
            R2 = stateVariableDamping();
            stateVariableCoefficients (rate, hz, g, h);
        }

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

    /** Fourth-order Linkwitz-Riley low-pass (two cascaded state-variable stages with the
        same coefficients), JUCE's maths, run inline as two LaneStages. */
    struct FourthOrderLowpass
    {
        float cutoffHz = -1.0f;
        float g = 0.0f, R2 = 0.0f, h = 0.0f;
        float s1[2] {}, s2[2] {}, s3[2] {}, s4[2] {};

        void setCutoff (double rate, float hz) noexcept
        {
            cutoffHz = hz;
            g = (float) tanForCoefficient (juce::MathConstants<double>::pi * limitedCutoff (hz, rate) / rate);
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


    // The loop runs in chunks of at most this many samples (see processTogether()).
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
        bool inlineSaturationStage = true;
        InlineRandom loopNoise;
    };

    /** Lanes of per-sample values for a chunk: sample i of group g, channel c, sits at
        4 i + 2 g + c. */
    struct ChunkLanes;

    CallState beginCall (juce::dsp::AudioBlock<float>& block) noexcept;
    void endCall (CallState& call, juce::dsp::AudioBlock<float>& block) noexcept;
    void readTaps (CallState& call, ChunkLanes& lanes, int group, int k, int i) noexcept;
    void shiftLoop (ChunkLanes& lanes, int group, int i) noexcept;
    bool glideFilters (ChunkLanes& lanes, int group, int length) noexcept;
    static void filterCoefficientRows (const double (&rates)[2], ChunkLanes& lanes, int length) noexcept;
    static void processTogether (PitchShiftDelay* const* delays, juce::dsp::AudioBlock<float>* const* blocks, int count) noexcept;
    template <int count>
    static void runTogether (PitchShiftDelay* const* delays, juce::dsp::AudioBlock<float>* const* blocks) noexcept;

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

    // Runs saturationLowpass's filter inline; the public member holds its settings, and
    // serves directly should anyone turn it into another type.
    FourthOrderLowpass saturationStage;

    juce::AudioBuffer<float> delayTimes;
    enum { lfoArgumentRow, flutterArgumentRow, depthRow, noiseRow, wanderARow, wanderBRow, modulationSumRow, numModulationRows };
    juce::AudioBuffer<float> modulationRows;   // per-sample modulation terms of a call
    RubberBandPitchShifter pitchShifter;
};
