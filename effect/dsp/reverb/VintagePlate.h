#pragma once

#include "effect/dsp/reverb/BasicDiffuseDelay.h"
#include "effect/dsp/FastMath.h"
#include "effect/dsp/reverb/ReverbTank.h"
#include "framework/processor/dsp/Biquad.h"
#include "framework/processor/dsp/Lanes.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

/** The chain's plate reverb.

    The full-rate signal is band-limited and decimated by a sixth-order Butterworth, then a
    core running near 20 kHz on a grid of integer sample values does the work: pre-delay,
    six early reflections per channel, four input diffusers per channel and the two halves
    of a figure-eight tank, modulated by a triangle LFO plus a slow random wander. The core
    output is held between its samples and smoothed by a second Butterworth.

    The grid and the reduced rate are deliberate: they give the grainy, band-limited sound of
    old digital plates, and keep the core's cost flat whatever the oversampling.
*/
class VintagePlate
{
public:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Diffuser = BasicDiffuseDelay<float, juce::dsp::DelayLineInterpolationTypes::None>;
    using Section = juce::dsp::IIR::Filter<float>;

    static constexpr int numEarlyTaps = 6;
    static const float erTimes[2][numEarlyTaps];
    static const float erGains[2][numEarlyTaps];
    static const float diffuserTimes[8];

    VintagePlate();

    void prepare (const juce::dsp::ProcessSpec& spec);
    /** Clears every line and state, and lands every gliding setting on its target; the
        settings and the noise sources' positions stay. */
    void reset() noexcept;
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    void setModRate (float hz) noexcept;
    void setFilterCutoffs (float lowHz, float highHz) noexcept;
    void setEarlySize (float scale) noexcept;
    void setTankSize (float size) noexcept;
    void setTankDecay (float decay) noexcept;
    void setTankDiffusion (float diffusion) noexcept;
    void setTankHighpass (float hz) noexcept;
    void setTankDamping (float damping) noexcept;
    void setModDepth (float depth) noexcept;
    void setPreDelay (float seconds) noexcept;
    void setInputDiffusion (float diffusion) noexcept;
    void setBitDepth (int bits) noexcept;

    /** Seeds the wander and jitter noise, so that runs can be repeated (tests, renders):
        now, and again from the same seed at every prepare(), so set before or after it
        alike. Unseeded, every prepare() seeds them afresh from the clock. */
    void setRandomSeed (juce::int64 seed) noexcept;

    /** std::round (halves away from zero, the sign of a zero kept) without the library call
        that the core would otherwise make ten times a step. Worked on the magnitude without
        branches: the core's samples are noise-like, so a branch on the fraction would be
        mispredicted half the time. */
    static float roundHalfAwayFromZero (float x) noexcept
    {
        if (! (std::abs (x) < 8388608.0f))   // from 2^23 on there is no fraction; NaN passes
            return x;

        const auto whole = (float) (int) x;
        const auto step = (float) (std::abs (x - whole) >= 0.5f);
        return std::copysign (std::abs (whole) + step, x);
    }

    /** The core's two channels side by side, in the first two lanes. */
    using Lanes = vkdsp::Lanes<float, 4>;

    /** roundHalfAwayFromZero() lane by lane, with the very same results: the core rounds both
        channels at once. */
    static Lanes roundHalfAwayFromZero (Lanes x) noexcept
    {
        const auto magnitude = vkdsp::abs (x);
        const auto inRange = magnitude < Lanes (8388608.0f);
        // Lanes out of range (and NaN) keep their value: what their conversion gives is dropped.
        const auto whole = vkdsp::convert<float> (vkdsp::convert<std::int32_t> (x));
        const auto step = vkdsp::select (vkdsp::abs (x - whole) >= Lanes (0.5f), Lanes (1.0f), Lanes {});
        return vkdsp::select (inRange, vkdsp::withSignOf (vkdsp::abs (whole) + step, x), x);
    }

    /** Maps decay 0..1 onto the tank's loop gain 0.125..0.8, spending more of the range on
        short decays where the ear tells them apart. */
    static float tankDecayGain (float decay) noexcept;

    int getDecimation() const noexcept                     { return decimation; }
    double getInternalRate() const noexcept                { return internalRate; }
    float getFilterCutoff() const noexcept                 { return filterCutoff; }
    int getSectionsPerChannel() const noexcept             { return sectionsPerChannel; }
    const juce::OwnedArray<Section, juce::DummyCriticalSection>& getDecimationFilters() const noexcept   { return decimationFilters; }
    const juce::OwnedArray<Section, juce::DummyCriticalSection>& getInterpolationFilters() const noexcept { return interpolationFilters; }
    float getGridScale() const noexcept                    { return gridScale; }
    float toGrid (float sample) const noexcept             { return std::round (sample * gridScale); }
    float getHeldOutput (int channel) const noexcept       { return coreSample[(size_t) channel]; }
    int getEarlyTapDelay (int channel, int tap) const noexcept { return earlyTapDelays[(size_t) channel][(size_t) tap]; }
    const Diffuser& getDiffuser (int index) const noexcept { return diffusers[(size_t) index]; }
    const ReverbTank& getLeftTank() const noexcept         { return leftTank; }
    const ReverbTank& getRightTank() const noexcept        { return rightTank; }

private:
    using OnePole = FirstOrderTptFilter<2>;

    using InlineRandom = fastmath::InlineRandom;

    // Always inlined into process(), so the AVX copy of process() carries its own core.
    template <size_t numChannels>
   #if defined(__GNUC__)
    __attribute__ ((always_inline))
   #endif
    inline void processChannels (juce::dsp::AudioBlock<float>& block) noexcept;
    /** Runs the core for the steps whose inputs coreInput holds, into coreOutput. */
    void runCoreSteps (int numSteps) noexcept;
    /** The input side of the core (pre-delay, early reflections, input diffusers), from
        coreInput into tankInput. */
    void runInputSteps (int numSteps) noexcept;
    /** Whether runInputSteps() may run the pre-delay and early reflections a line at a time
        over all of a call's steps rather than a step at a time. */
    bool canBatchInputSteps (size_t numSteps) noexcept;
    /** The modulation and the two tank halves, from tankInput into coreOutput. */
    void runTankSteps (int numSteps) noexcept;
    void updateEarlyTaps (float earlyScale) noexcept;
    /** The taps' read delays for a step when some tap positions are negative. */
    void resolveEarlyTaps (size_t channel, int& earlyDelay, std::array<int, numEarlyTaps>& delays) noexcept;
    void updateDiffuserCoefficients() noexcept;
    /** Gives both tank halves the current settings at once. */
    void settleTanks() noexcept;
    void clearCoreCounters() noexcept;
    void snapStatesToZero() noexcept;

    float lowCutoff = 250.0f, highCutoff = 3000.0f;
    Smoothed lowCutoffSmoother { 250.0f }, highCutoffSmoother { 3000.0f };
    OnePole highPass, lowPass;

    // The sections hold the design; the running cascades take their coefficients, both
    // channels and all three sections in the lanes of one register.
    juce::OwnedArray<Section, juce::DummyCriticalSection> decimationFilters, interpolationFilters;
    using Cascade = vkdsp::PipelinedBiquadCascade<3, 2>;
    Cascade decimationCascade, interpolationCascade;
    int preparedChannels = 0;
    int sectionsPerChannel = 1;
    float filterCutoff = 9000.0f;
    static constexpr float cutoffRatio = 0.445f;
    static constexpr float cutoffCeiling = 9000.0f;

    double internalRate = 24000.0;
    float internalRateFloat = 24000.0f;
    double maxInternalRate = 20000.0;
    int holdCounter = 0;
    int decimation = 2;
    std::array<float, 2> coreSample { 0.0f, 0.0f };
    // Full-rate samples a pass handles at a time, and the core's inputs and outputs for them
    // (a chunk holds at most one core step a sample).
    static constexpr size_t coreChunkSize = 256;
    std::array<std::array<float, coreChunkSize>, 2> coreInput {}, tankInput {}, coreOutput {};
    // A chunk's (left, right) frames on their way through the cascades.
    std::array<float, 2 * coreChunkSize> cascadeFrames {};

    // The pre-delay, early-reflection and input-diffuser lines are all pushed and read once a
    // core step from the same start, so all their positions are this one count, masked.
    juce::uint32 corePosition = 0;

    int bitDepth = 12;
    float gridScale = 2048.0f, gridScaleReciprocal = 1.0f / 2048.0f;

    float preDelaySeconds = 0.001f;
    Smoothed preDelaySmoother { 0.001f };
    RingDelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> preDelay;

    float erScale = 5.5f;
    Smoothed erScaleSmoother { 5.5f };
    std::array<float, 2> erSum { 0.0f, 0.0f };
    RingDelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> erDelay;
    std::array<std::array<int, numEarlyTaps>, 2> earlyTapDelays {};
    // Tap positions only move with the early size, so they are worked out again only then.
    std::array<std::array<int, numEarlyTaps>, 2> scaledTapDelays {};
    float scaledTapsEarlyScale = 0.0f;
    bool scaledTapsValid = false;
    // With every position at or above zero (any real early size) each tap reads at its own
    // position held within the line, the same at every step until the size moves again.
    bool earlyTapsPlaced = false;
    int erReadDelay = 1;

    float inputDiffusion = 0.75f;
    float inputDiffusionDamping = 0.125f;
    std::atomic<bool> inputDiffusionChanged { false };
    std::array<Diffuser, 8> diffusers;

    void seedRandomSources() noexcept;

    juce::Random wanderRandom, jitterRandom;
    juce::int64 fixedSeed = 0;
    bool hasFixedSeed = false;
    fastmath::OscillatorPhase lfo;
    OnePole wanderFilter, jitterFilter;

    float modDepth = 0.25f;
    Smoothed modDepthSmoother { 0.25f };
    float modScale = 0.00085f;
    float modRate = 0.5f;
    float wanderValue = 0.0f, wanderTarget = 0.0f;
    int wanderPeriod = 1, wanderCounter = 0;

    ReverbTank leftTank { ReverbTank::leftDelayTimes };
    ReverbTank rightTank { ReverbTank::rightDelayTimes };

    float tankSize = 1.0f;
    Smoothed tankSizeSmoother { 1.0f };
    float tankDecay = 0.5f;
    Smoothed tankDecaySmoother { 0.5f };
    float tankDiffusion = 0.667f;
    Smoothed tankDiffusionSmoother { 0.667f };
    float tankHighpassHz = 400.0f;
    Smoothed tankHighpassSmoother { 400.0f };
    float tankDamping = 0.33f;
    Smoothed tankDampingSmoother { 0.33f };
};
