#include "effect/dsp/pitch/PitchShiftDelay.h"
#include "framework/processor/AvxClones.h"

#include <cmath>

// The loop's steps are called from two orders; they must inline, or their states leave
// registers for every sample.
#if defined(__GNUC__)
 #define VK_ALWAYS_INLINE __attribute__ ((always_inline))
#else
 #define VK_ALWAYS_INLINE
#endif
#include <limits>

PitchShiftDelay::PitchShiftDelay (bool)
{
    feedbackSmoother.setCurrentAndTargetValue (feedback);
    depthSmoother.setCurrentAndTargetValue (lfoDepth);
    lowpassSmoother.setCurrentAndTargetValue (lowpassHz);
    highpassSmoother.setCurrentAndTargetValue (highpassHz);
    delayLeftSmoother.setCurrentAndTargetValue (delayMsLeft);
    delayRightSmoother.setCurrentAndTargetValue (delayMsRight);
    wanderASmoother.setCurrentAndTargetValue (0.0f);
    wanderBSmoother.setCurrentAndTargetValue (0.0f);

    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);

    // The noise filters' cutoffs are fixed; prepare() designs them for the rate.
    delayNoiseFilter.setCutoffFrequency (20.0f);
    driveNoiseFilter.setCutoffFrequency (700.0f);
    feedbackNoiseFilter.setCutoffFrequency (700.0f);
}

void PitchShiftDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    preparedRate = spec.sampleRate;
    maxDelaySamples = 4 * (int) preparedRate;

    lfo.prepare (spec.sampleRate);
    flutter.prepare (spec.sampleRate);

    for (auto* filter : { &delayNoiseFilter, &driveNoiseFilter, &feedbackNoiseFilter })
        filter->prepare (preparedRate);

    dryWetMixer.prepare (spec);
    delayTimes.setSize (2, (int) spec.maximumBlockSize);
    modulationRows.setSize (numModulationRows, (int) spec.maximumBlockSize);

    pitchShifter.prepare (spec.sampleRate, (int) spec.numChannels);

    lineLength = std::max (4, maxDelaySamples + 1);
    leftLine.assign ((size_t) lineLength, 0.0f);
    rightLine.assign ((size_t) lineLength, 0.0f);
    highPass.cutoffHz = lowPass.cutoffHz = -1.0f; // coefficients follow the new rate
    saturationLowpass.designedHz = -1.0f; // coefficients follow the new rate

    const auto steps = [this] (double seconds) { return (int) std::floor (seconds * preparedRate); };
    for (auto* smoother : { &feedbackSmoother, &depthSmoother, &lowpassSmoother, &highpassSmoother })
        smoother->reset (steps (0.1));
    for (auto* smoother : { &delayLeftSmoother, &delayRightSmoother, &wanderASmoother, &wanderBSmoother })
        smoother->reset (steps (0.5));

    pitchShifter.setSemitones (transposeSemitones);
    lastTransposition = transposeSemitones;

    wanderPeriod = juce::roundToInt (preparedRate / 0.5);

    setStereoDelayTimes(); // the engine that fits the loop time depends on the rate
    reset();
}

void PitchShiftDelay::reset()
{
    delayLeftSmoother.setCurrentAndTargetValue (delayMsLeft);
    delayRightSmoother.setCurrentAndTargetValue (delayMsRight);
    feedbackSmoother.setCurrentAndTargetValue (feedback);
    depthSmoother.setCurrentAndTargetValue (lfoDepth);
    highpassSmoother.setCurrentAndTargetValue (highpassHz);
    lowpassSmoother.setCurrentAndTargetValue (lowpassHz);
    wanderASmoother.setCurrentAndTargetValue (0.0f);
    wanderBSmoother.setCurrentAndTargetValue (0.0f);

    lfo.setFrequency (lfoRate, true);
    lfo.reset();
    flutter.setFrequency (10.0f);

    dryWetMixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, wetMix));
    dryWetMixer.reset();

    // The engines hold up to a block length of what they were fed: without clearing them a
    // delay switched off and on again would sound the old audio, shifted, from silence.
    pitchShifter.resetEngines();
    pitchShifter.clearFrames();
    std::fill (leftLine.begin(), leftLine.end(), 0.0f);
    std::fill (rightLine.begin(), rightLine.end(), 0.0f);
    linePosition = 0;
    highPass.reset();
    lowPass.reset();
    saturationLowpass.reset();
    wanderCounter = 0;
}

void PitchShiftDelay::setStereoDelayTimes()
{
    // A logistic curve: small spreads stay subtle, the widest settings open up quickly.
    const float spread = stereoSpread;
    const float a = std::exp ((std::abs (spread) - 0.5f) * -6.67f);
    const float curve = (1.0f / (a + 1.0f) - 0.0343898013f) * 1.07385969f;

    const float longerSide = 1.0f + 0.5f * curve;
    const float shorterSide = 1.0f - 0.5f * curve;
    delayMsLeft = (spread < 0.0f ? longerSide : shorterSide) * baseDelayMs;
    delayMsRight = (spread < 0.0f ? shorterSide : longerSide) * baseDelayMs;

    delayLeftSmoother.setTargetValue (delayMsLeft);
    delayRightSmoother.setTargetValue (delayMsRight);

    // The long engine serves once the shorter side can hold both engines' latencies.
    const auto rate = (float) preparedRate;
    const float shorterSamples = std::floor (std::min (delayMsLeft, delayMsRight) * rate * 0.001f);
    pitchShifter.setUseLongEngine (shorterSamples - 0.05f * rate > (float) pitchShifter.getLongEngine().blockSamples());
}

void PitchShiftDelay::setWetMix (float proportion)
{
    wetMix = proportion;
    dryWetMixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, wetMix));
}

void PitchShiftDelay::setTranspose (float semitones)
{
    transposeSemitones = semitones;
    shifterActive = std::abs (semitones) > std::numeric_limits<float>::min();
}

void PitchShiftDelay::setFeedback (float newFeedback)
{
    feedback = newFeedback;
    feedbackSmoother.setTargetValue (feedback);
}

void PitchShiftDelay::setLfoRate (float newRateHz)
{
    lfoRate = newRateHz;
    lfo.setFrequency (lfoRate);
}

void PitchShiftDelay::setLfoDepth (float newDepth)
{
    lfoDepth = newDepth;
    depthSmoother.setTargetValue (lfoDepth);
}

void PitchShiftDelay::setLowpassCutoff (float newCutoffHz)
{
    lowpassHz = newCutoffHz;
    lowpassSmoother.setTargetValue (lowpassHz);
}

void PitchShiftDelay::setHighpassCutoff (float newCutoffHz)
{
    highpassHz = newCutoffHz;
    highpassSmoother.setTargetValue (highpassHz);
}

void PitchShiftDelay::setRandomSeed (juce::int64 seed) noexcept
{
    juce::int64 offset = 0;
    for (auto* random : { &delayNoiseRandom, &loopNoiseRandom, &wanderARandom, &wanderBRandom })
        random->setSeed (seed + 7919 * offset++);
}

namespace
{
// The modulation of a call, a row at a time; the rows never overlap, and saying so lets the
// loops vectorise.
VK_AVX_CLONES
void modulationRow (float* __restrict modulation, const float* __restrict sweeps, const float* __restrict depths,
                    const float* __restrict noises, const float* __restrict wandersA, const float* __restrict wandersB,
                    const float* __restrict flutters, float range, float drift, int numSamples) noexcept
{
    if (drift > 0.0f)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            const float depth = depths[k];
            float sum = 0.05f * range * depth * depth * sweeps[k];
            sum += 0.1f * range * depth * depth * noises[k] * drift
                   + 0.15f * drift * wandersA[k] * range
                   + 0.015f * range * drift * drift * flutters[k] * (wandersB[k] + 0.667f);
            modulation[k] = sum;
        }
    }
    else
    {
        for (int k = 0; k < numSamples; ++k)
        {
            const float depth = depths[k];
            modulation[k] = 0.05f * range * depth * depth * sweeps[k];
        }
    }
}

// Line delays in samples from smoothed times in ms, the modulation and the shifter's
// latency, held between one sample and the longest delay; both limits are worked out and
// one picked, so the loop vectorises.
VK_AVX_CLONES
void delayRow (float* __restrict delays, const float* __restrict modulation, float rate, float latency,
               float longest, int numSamples) noexcept
{
    for (int k = 0; k < numSamples; ++k)
    {
        const float time = std::max (0.0f, delays[k] * rate * 0.001f);
        const float samples = time + modulation[k] - latency;
        const float shorter = std::min (samples, longest);
        delays[k] = samples < 1.0f ? 1.0f : shorter;
    }
}

// A smoother's next values for a row; once it has arrived, the rest of the row is its
// target, which is all that further steps would give.
void smoothedRow (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, float* row, int numSamples) noexcept
{
    int k = 0;
    for (; k < numSamples && smoother.isSmoothing(); ++k)
        row[k] = smoother.getNextValue();
    const float target = smoother.getTargetValue();
    for (; k < numSamples; ++k)
        row[k] = target;
}
} // namespace

struct PitchShiftDelay::ChunkLanes
{
    static constexpr int size = 4 * chunkLength;

    alignas (16) float taps[size];
    alignas (16) float loopGain[size];
    alignas (16) float feedbackNoise[size];
    alignas (16) float driveNoise[size];
    alignas (16) float input[size];
    alignas (16) float loop[size];
    // The loop filters' cutoffs and coefficients while they glide: sample i of group g sits
    // at 4 i + 2 g (high-pass) and 4 i + 2 g + 1 (low-pass).
    alignas (16) float cutoffs[size];
    alignas (16) float coefficientG[size], coefficientH[size];

    static int at (int i, int group) noexcept { return 4 * i + 2 * group; }

    static void put (float* lanes, int i, int group, float left, float right) noexcept
    {
        lanes[at (i, group)] = left;
        lanes[at (i, group) + 1] = right;
    }

    /** With one delay, its lanes are copied to the unused group so those lanes compute
        ordinary numbers (their results are thrown away). */
    void copyGroup (int i, std::initializer_list<float*> arrays) noexcept
    {
        for (auto* lanes : arrays)
            lanes[at (i, 1)] = lanes[at (i, 0)], lanes[at (i, 1) + 1] = lanes[at (i, 0) + 1];
    }
};

void PitchShiftDelay::process (juce::dsp::AudioBlock<float>& block)
{
    PitchShiftDelay* delays[] = { this };
    juce::dsp::AudioBlock<float>* blocks[] = { &block };
    processTogether (delays, blocks, 1);
}

void PitchShiftDelay::processPair (PitchShiftDelay& a, juce::dsp::AudioBlock<float>& blockA,
                                   PitchShiftDelay& b, juce::dsp::AudioBlock<float>& blockB)
{
    if (blockA.getNumSamples() != blockB.getNumSamples() || &a == &b)
    {
        a.process (blockA);
        b.process (blockB);
        return;
    }

    PitchShiftDelay* delays[] = { &a, &b };
    juce::dsp::AudioBlock<float>* blocks[] = { &blockA, &blockB };
    processTogether (delays, blocks, 2);
}

VK_AVX_CLONES
PitchShiftDelay::CallState PitchShiftDelay::beginCall (juce::dsp::AudioBlock<float>& block) noexcept
{
    const int numSamples = (int) block.getNumSamples();
    const auto rate = (float) preparedRate;
    const float range = 0.1f * rate;
    const float drift = driftAmount;

    if (transposeSemitones != lastTransposition)
    {
        pitchShifter.setSemitones (transposeSemitones);
        lastTransposition = transposeSemitones;
    }

    CallState call;

    // Fully wet (as the effect runs it), the blend would hand the wet signal back unchanged.
    call.blendWithDry = ! dryWetMixer.isFullyWet();
    if (call.blendWithDry)
        dryWetMixer.pushDrySamples (juce::dsp::AudioBlock<const float> (block));

    const float latency = shifterActive ? (float) pitchShifter.getSelectedLatency() : 0.0f;
    float* delayLeft = delayTimes.getWritePointer (0);
    float* delayRight = delayTimes.getWritePointer (1);
    InlineRandom delayNoise (delayNoiseRandom);

    // The oscillators' phases, the smoothers and the noise step from sample to sample; the
    // sines of the phases do not, so they are taken a row at a time, where they vectorise.
    float* lfoArguments = modulationRows.getWritePointer (lfoArgumentRow);
    float* flutterArguments = modulationRows.getWritePointer (flutterArgumentRow);
    float* depths = modulationRows.getWritePointer (depthRow);
    float* noises = modulationRows.getWritePointer (noiseRow);
    float* wandersA = modulationRows.getWritePointer (wanderARow);
    float* wandersB = modulationRows.getWritePointer (wanderBRow);

    // Sources that do not feed one another step in loops of their own, so a settled one
    // costs a fill.
    for (int k = 0; k < numSamples; ++k)
        lfoArguments[k] = lfo.nextArgument();
    smoothedRow (depthSmoother, depths, numSamples);

    if (drift > 0.0f)
    {
        for (int k = 0; k < numSamples; ++k)
            noises[k] = delayNoiseFilter.lowpass (0, delayNoise.nextFloat() - 0.5f);

        // The wander draws new targets whenever its counter comes round; between draws
        // its smoothers run as rows.
        for (int k = 0; k < numSamples;)
        {
            if (wanderCounter == 0)
            {
                wanderASmoother.setTargetValue (wanderARandom.nextFloat() - 0.5f);
                wanderBSmoother.setTargetValue (wanderBRandom.nextFloat() - 0.5f);
            }
            const int run = std::max (1, std::min (numSamples - k, wanderPeriod - wanderCounter));
            smoothedRow (wanderASmoother, wandersA + k, run);
            smoothedRow (wanderBSmoother, wandersB + k, run);
            wanderCounter += run;
            if (wanderCounter >= wanderPeriod)
                wanderCounter = 0;
            k += run;
        }

        for (int k = 0; k < numSamples; ++k)
        {
            flutter.setFrequency (10.0f - wandersA[k]);
            flutterArguments[k] = flutter.nextArgument();
        }
    }

    smoothedRow (delayLeftSmoother, delayLeft, numSamples);
    smoothedRow (delayRightSmoother, delayRight, numSamples);

    for (int k = 0; k < numSamples; ++k)
        lfoArguments[k] = fastmath::SineOscillator::sineOf (lfoArguments[k]);
    if (drift > 0.0f)
        for (int k = 0; k < numSamples; ++k)
            flutterArguments[k] = fastmath::SineOscillator::sineOf (flutterArguments[k]);

    float* modulation = modulationRows.getWritePointer (modulationSumRow);
    modulationRow (modulation, lfoArguments, depths, noises, wandersA, wandersB, flutterArguments, range, drift, numSamples);
    const auto longest = (float) maxDelaySamples;
    delayRow (delayLeft, modulation, rate, latency, longest, numSamples);
    delayRow (delayRight, modulation, rate, latency, longest, numSamples);
    delayNoise.storeInto (delayNoiseRandom);

    call.left = block.getChannelPointer (0);
    call.right = block.getChannelPointer (1);
    call.delayLeft = delayLeft;
    call.delayRight = delayRight;
    call.lines[0] = leftLine.data();
    call.lines[1] = rightLine.data();
    call.length = lineLength;
    call.upperLimit = (float) (lineLength - 1);
    call.position = linePosition;
    call.drift = drift;
    call.loopNoise = InlineRandom (loopNoiseRandom);

    if (saturationLowpass.cutoffHz != saturationLowpass.designedHz)
        saturationLowpass.design (preparedRate);

    return call;
}

void PitchShiftDelay::endCall (CallState& call, juce::dsp::AudioBlock<float>& block) noexcept
{
    call.loopNoise.storeInto (loopNoiseRandom);
    linePosition = call.position;

    if (call.blendWithDry)
        dryWetMixer.mixWetSamples (block);

    highPass.snapToZero();
    lowPass.snapToZero();
    saturationLowpass.snapToZero();
    delayNoiseFilter.snapToZero();
    driveNoiseFilter.snapToZero();
    feedbackNoiseFilter.snapToZero();
}

// Reads the line for sample k (chunk index i) and draws the loop's noises.
VK_ALWAYS_INLINE inline void PitchShiftDelay::readTaps (CallState& call, ChunkLanes& lanes, int group, int k, int i) noexcept
{
    const float loopGain = feedbackSmoother.getNextValue();
    const float u1 = call.loopNoise.nextFloat();
    const float u2 = call.loopNoise.nextFloat();
    const float driveNoise = driveNoiseFilter.lowpass (0, u1 - 0.5f);
    const float feedbackNoise = call.drift * feedbackNoiseFilter.lowpass (0, 2.0f * u2 - 1.0f);

    // Linear interpolation between the samples delayInt and delayInt + 1 behind the write
    // position (delays are at least one sample, so the pair is never unwritten).
    const int samplePosition = call.position - i < 0 ? call.position - i + call.length : call.position - i;
    const float delays[2] = { call.delayLeft[k], call.delayRight[k] };
    float taps[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        const float delay = juce::jlimit (0.0f, call.upperLimit, delays[ch]);
        const int delayInt = (int) delay; // not negative, so truncation is the floor
        const float delayFrac = delay - (float) delayInt;
        int index1 = samplePosition + delayInt;
        int index2 = index1 + 1;
        if (index2 >= call.length)
        {
            index1 %= call.length;
            index2 %= call.length;
        }
        const float value1 = call.lines[ch][index1];
        const float value2 = call.lines[ch][index2];
        taps[ch] = value1 + delayFrac * (value2 - value1);
    }

    ChunkLanes::put (lanes.taps, i, group, taps[0], taps[1]);
    ChunkLanes::put (lanes.loopGain, i, group, loopGain, loopGain);
    ChunkLanes::put (lanes.feedbackNoise, i, group, feedbackNoise, feedbackNoise);
    ChunkLanes::put (lanes.driveNoise, i, group, driveNoise, driveNoise);
    ChunkLanes::put (lanes.input, i, group, call.left[k], call.right[k]);
}

VK_ALWAYS_INLINE inline void PitchShiftDelay::shiftLoop (ChunkLanes& lanes, int group, int i) noexcept
{
    if (shifterActive)
    {
        float* loop = lanes.loop + ChunkLanes::at (i, group);
        pitchShifter.processStereoInPlace (loop[0], loop[1]);
    }
}

// Steps the loop's high-pass and low-pass smoothers over a chunk into the cutoff rows.
// Returns false, stepping nothing, while both stand still at the cutoffs the filters have
// already: then their coefficients cannot change.
VK_ALWAYS_INLINE inline bool PitchShiftDelay::glideFilters (ChunkLanes& lanes, int group, int length) noexcept
{
    if (! highpassSmoother.isSmoothing() && ! lowpassSmoother.isSmoothing()
        && highpassSmoother.getTargetValue() == highPass.cutoffHz && lowpassSmoother.getTargetValue() == lowPass.cutoffHz)
        return false;

    for (int i = 0; i < length; ++i)
    {
        const float highHz = highpassSmoother.getNextValue();
        const float lowHz = lowpassSmoother.getNextValue();
        ChunkLanes::put (lanes.cutoffs, i, group, highHz, lowHz);
    }
    return true;
}

namespace
{
/** The loop filters' coefficients for a chunk of cutoff rows, a sample's four cutoffs (both
    filters of both groups) in one vector; lane by lane the operations of
    stateVariableCoefficients(), which also takes any sample with a cutoff outside the inline
    tangent's range. */
VK_AVX_CLONES
void filterCoefficientRows (double rateA, double rateB, const float* hz, float* g, float* h, int length) noexcept
{
    const vkdsp::Lanes<double, 4> rates (rateA, rateA, rateB, rateB);
    for (int i = 0; i < 4 * length; i += 4)
    {
        vkdsp::Lanes<float, 4> gLanes, hLanes;
        if (PitchShiftDelay::stateVariableCoefficientLanes<4> (rates, vkdsp::Lanes<float, 4>::load (hz + i), gLanes, hLanes))
        {
            gLanes.store (g + i);
            hLanes.store (h + i);
            continue;
        }
        for (int lane = 0; lane < 4; ++lane)
            PitchShiftDelay::stateVariableCoefficients (lane < 2 ? rateA : rateB, hz[i + lane], g[i + lane], h[i + lane]);
    }
}

[[gnu::noinline, gnu::cold]] vkdsp::Lanes<float, 4> saturateEachLane (vkdsp::Lanes<float, 4> x) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
        x.set (lane, vkdsp::fastTanh (x[lane]));
    return x;
}

/** vkdsp::fastTanh on four lanes, the same values, shaped for the loop, which saturates three
    times a sample: whether a lane lies beyond the rational range is one mask instruction
    (LaneMask::any() tests lane by lane, through memory), and those rare lanes go to a cold call
    of their own, so that the loop keeps its filter states in registers. */
VK_ALWAYS_INLINE inline vkdsp::Lanes<float, 4> saturateLanes (vkdsp::Lanes<float, 4> x) noexcept
{
    const auto beyond = vkdsp::abs (x) > vkdsp::Lanes<float, 4> (2.0f);
#if defined(__SSE__) && defined(__GNUC__)
    typedef float Floats4 __attribute__ ((vector_size (16)));
    if (__builtin_ia32_movmskps ((Floats4) beyond.bits) != 0)
#else
    if (beyond.any())
#endif
        return saturateEachLane (x);
    return vkdsp::tanhRational (x);
}
} // namespace

/** The loop filters' coefficients for one sample, four lanes each. */
struct PitchShiftDelay::FilterLanes
{
    LoopLanes highG, highGPlusR2, highH, lowG, lowGPlusR2, lowH;
};

PitchShiftDelay::LaneStage PitchShiftDelay::stageLanes (const float (&firstA)[2], const float (&secondA)[2],
                                                        const float (&firstB)[2], const float (&secondB)[2]) noexcept
{
    LaneStage stage;
    stage.s1 = LoopLanes (firstA[0], firstA[1], firstB[0], firstB[1]);
    stage.s2 = LoopLanes (secondA[0], secondA[1], secondB[0], secondB[1]);
    return stage;
}

void PitchShiftDelay::storeStage (const LaneStage& stage, int group, float (&first)[2], float (&second)[2]) noexcept
{
    first[0] = stage.s1[2 * group], first[1] = stage.s1[2 * group + 1];
    second[0] = stage.s2[2 * group], second[1] = stage.s2[2 * group + 1];
}

// The steps of the loop only commute when no read in a chunk can reach a sample written in
// that chunk, which holds whenever every delay in the chunk is at least the chunk's length (as
// it always is once the shifter's latency is taken off a loop time longer than it).
template <int count>
VK_ALWAYS_INLINE inline bool PitchShiftDelay::stepsCommute (const CallState* calls, int first, int length) noexcept
{
    bool commute = true;
    for (int g = 0; g < count; ++g)
    {
        float shortestDelay = calls[g].upperLimit;
        for (int i = 0; i < length; ++i)
            shortestDelay = std::min ({ shortestDelay, calls[g].delayLeft[first + i], calls[g].delayRight[first + i] });
        commute = commute && shortestDelay >= (float) length;
    }
    return commute;
}

// Sample i's coefficients from the chunk's rows, while a cutoff glides.
VK_ALWAYS_INLINE inline PitchShiftDelay::FilterLanes PitchShiftDelay::glidingCoefficients (const ChunkLanes& lanes, int i) noexcept
{
    const LoopLanes damping (stateVariableDamping());
    const LoopLanes g = LoopLanes::load (lanes.coefficientG + 4 * i), h = LoopLanes::load (lanes.coefficientH + 4 * i);
    const LoopLanes highG = vkdsp::shuffle<0, 0, 2, 2> (g, g), lowG = vkdsp::shuffle<1, 1, 3, 3> (g, g);
    return { highG, highG + damping, vkdsp::shuffle<0, 0, 2, 2> (h, h), lowG, lowG + damping, vkdsp::shuffle<1, 1, 3, 3> (h, h) };
}

// The filters' own coefficients, the same for a whole chunk while no cutoff moves.
PitchShiftDelay::FilterLanes PitchShiftDelay::steadyCoefficients (const PitchShiftDelay& a, const PitchShiftDelay& b) noexcept
{
    return { pairOf (a.highPass.g, b.highPass.g), pairOf (a.highPass.g + a.highPass.R2, b.highPass.g + b.highPass.R2),
             pairOf (a.highPass.h, b.highPass.h), pairOf (a.lowPass.g, b.lowPass.g),
             pairOf (a.lowPass.g + a.lowPass.R2, b.lowPass.g + b.lowPass.R2), pairOf (a.lowPass.h, b.lowPass.h) };
}

/*  The loop of a call, over one delay (count 1) or two side by side (count 2). Lanes 0-1 carry
    the first delay's left and right, lanes 2-3 the second's (with one delay, a copy of the
    first's, whose results are thrown away), so the per-channel arithmetic runs once for both.

    A chunk runs in three steps: (1) read the lines and bend what returns, (2) run the shifter,
    (3) saturate, filter and write back. Where the steps commute (stepsCommute()), each runs
    over the whole chunk in turn, so that its work for one sample no longer waits on the long
    chain of the one before; shorter delays take the three steps sample by sample. Both orders
    give the same numbers.

    The steps are lambdas over this function's locals on purpose: so written, GCC keeps the
    filter states and the constant lanes in registers through the loop. Written as member
    functions of a step object, or with the glide below moved into a function of its own, it
    spilled the filter states every sample (6 to 10% more instructions in the loop, measured
    under callgrind). */
template <int count>
VK_ALWAYS_INLINE inline void PitchShiftDelay::runTogether (PitchShiftDelay* const* delays, juce::dsp::AudioBlock<float>* const* blocks) noexcept
{
    const int numSamples = (int) blocks[0]->getNumSamples();

    CallState calls[2];
    for (int g = 0; g < count; ++g)
        calls[g] = delays[g]->beginCall (*blocks[g]);

    PitchShiftDelay& a = *delays[0];
    PitchShiftDelay& b = *delays[count - 1]; // the first again when it runs alone
    ChunkLanes lanes;

    // The filter states run in locals for the call: stores into the lines could otherwise
    // alias them and force a reload after every one.
    LaneStage saturationFirst = stageLanes (a.saturationLowpass.s1, a.saturationLowpass.s2, b.saturationLowpass.s1, b.saturationLowpass.s2);
    LaneStage saturationSecond = stageLanes (a.saturationLowpass.s3, a.saturationLowpass.s4, b.saturationLowpass.s3, b.saturationLowpass.s4);
    LaneStage highPassStage = stageLanes (a.highPass.s1, a.highPass.s2, b.highPass.s1, b.highPass.s2);
    LaneStage lowPassStage = stageLanes (a.lowPass.s1, a.lowPass.s2, b.lowPass.s1, b.lowPass.s2);

    const LoopLanes saturationG = pairOf (a.saturationLowpass.g, b.saturationLowpass.g);
    const LoopLanes saturationGPlusR2 = pairOf (a.saturationLowpass.R2 + a.saturationLowpass.g, b.saturationLowpass.R2 + b.saturationLowpass.g);
    const LoopLanes saturationH = pairOf (a.saturationLowpass.h, b.saturationLowpass.h);
    const LoopLanes ceilings = pairOf (a.saturationCeiling, b.saturationCeiling);
    const LoopLanes keeps = pairOf (1.0f - calls[0].drift, 1.0f - calls[count - 1].drift);
    const LoopLanes drifts = pairOf (calls[0].drift, calls[count - 1].drift);

    // Step 1 for sample i of the chunk: reads the lines, saturates what returns and adds it to
    // the input, into the loop row that the shifter takes.
    const auto readAndReturn = [&] (int first, int i) VK_ALWAYS_INLINE
    {
        for (int g = 0; g < count; ++g)
            delays[g]->readTaps (calls[g], lanes, g, first + i, i);
        if constexpr (count == 1)
            lanes.copyGroup (i, { lanes.taps, lanes.loopGain, lanes.feedbackNoise, lanes.driveNoise, lanes.input });

        const LoopLanes t = saturateLanes (LoopLanes::load (lanes.taps + 4 * i) * LoopLanes::load (lanes.loopGain + 4 * i));
        const LoopLanes returned = 0.5f * saturateLanes (2.0f * (keeps * t + vkdsp::abs (t) * LoopLanes::load (lanes.feedbackNoise + 4 * i)));
        (LoopLanes::load (lanes.input + 4 * i) + returned).store (lanes.loop + 4 * i);
    };

    // Step 2, for one sample or for the whole chunk: each delay's shifter (they are apart from
    // each other, so each takes its whole run).
    const auto shiftSample = [&] (int i) VK_ALWAYS_INLINE
    {
        for (int g = 0; g < count; ++g)
            delays[g]->shiftLoop (lanes, g, i);
    };
    const auto shiftChunk = [&] (int length) VK_ALWAYS_INLINE
    {
        for (int g = 0; g < count; ++g)
            if (delays[g]->shifterActive)
            {
                float* loop = lanes.loop + ChunkLanes::at (0, g);
                delays[g]->pitchShifter.processStereoRunInPlace<4> (loop, loop + 1, length);
            }
    };

    // Step 3 for sample i: drives and saturates the shifted loop row, runs it through the
    // saturation low-pass and the two tone filters, writes it into the lines and hands the
    // taps out as the wet signal.
    const auto saturateFilterAndWrite = [&] (int first, int i, const FilterLanes& coefficients) VK_ALWAYS_INLINE
    {
        if constexpr (count == 1)
            lanes.copyGroup (i, { lanes.loop });

        LoopLanes v = LoopLanes::load (lanes.loop + 4 * i);
        v = v + vkdsp::abs (v) * LoopLanes::load (lanes.driveNoise + 4 * i) * 0.5f * drifts;
        v = ceilings * saturateLanes (v / ceilings);

        v = saturationSecond.process (saturationFirst.process (v, saturationG, saturationGPlusR2, saturationH).lowPass,
                                      saturationG, saturationGPlusR2, saturationH).lowPass;
        v = highPassStage.process (v, coefficients.highG, coefficients.highGPlusR2, coefficients.highH).highPass;
        v = lowPassStage.process (v, coefficients.lowG, coefficients.lowGPlusR2, coefficients.lowH).lowPass;

        alignas (16) float written[4];
        v.store (written);
        for (int g = 0; g < count; ++g)
        {
            auto& call = calls[g];
            const int k = first + i;
            const int samplePosition = call.position - i < 0 ? call.position - i + call.length : call.position - i;
            call.lines[0][samplePosition] = written[2 * g];
            call.lines[1][samplePosition] = written[2 * g + 1];
            call.left[k] = lanes.taps[ChunkLanes::at (i, g)];
            call.right[k] = lanes.taps[ChunkLanes::at (i, g) + 1];
        }
    };

    for (int first = 0; first < numSamples; first += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - first);
        const bool stepwise = stepsCommute<count> (calls, first, length);

        const auto runChunk = [&] (auto coefficientsAt) VK_ALWAYS_INLINE
        {
            if (stepwise)
            {
                for (int i = 0; i < length; ++i)
                    readAndReturn (first, i);
                shiftChunk (length);
                for (int i = 0; i < length; ++i)
                    saturateFilterAndWrite (first, i, coefficientsAt (i));
            }
            else
            {
                for (int i = 0; i < length; ++i)
                {
                    readAndReturn (first, i);
                    shiftSample (i);
                    saturateFilterAndWrite (first, i, coefficientsAt (i));
                }
            }
        };

        // The cutoffs are smoothed apart from the signal, so a chunk's coefficients can be
        // worked out ahead of it, all of them at once, and only while a cutoff moves (the
        // filters keep the last sample's). This stays inline for the same reason as the steps.
        bool moving[2] {};
        bool gliding = false;
        for (int g = 0; g < count; ++g)
        {
            moving[g] = delays[g]->glideFilters (lanes, g, length);
            gliding = gliding || moving[g];
        }

        if (gliding)
        {
            for (int g = 0; g < count; ++g)
                if (! moving[g])
                    for (int i = 0; i < length; ++i)
                        ChunkLanes::put (lanes.cutoffs, i, g, delays[g]->highPass.cutoffHz, delays[g]->lowPass.cutoffHz);
            if constexpr (count == 1)
                for (int i = 0; i < length; ++i)
                    lanes.copyGroup (i, { lanes.cutoffs });

            filterCoefficientRows (a.preparedRate, b.preparedRate, lanes.cutoffs, lanes.coefficientG, lanes.coefficientH, length);

            const int last = ChunkLanes::at (length - 1, 0);
            for (int g = 0; g < count; ++g)
            {
                const int at = last + 2 * g;
                delays[g]->highPass.setCoefficients (lanes.cutoffs[at], lanes.coefficientG[at], lanes.coefficientH[at]);
                delays[g]->lowPass.setCoefficients (lanes.cutoffs[at + 1], lanes.coefficientG[at + 1], lanes.coefficientH[at + 1]);
            }
            runChunk ([&lanes] (int i) VK_ALWAYS_INLINE { return glidingCoefficients (lanes, i); });
        }
        else
        {
            const FilterLanes steady = steadyCoefficients (a, b);
            runChunk ([&steady] (int) { return steady; });
        }

        for (int g = 0; g < count; ++g)
        {
            calls[g].position -= length;
            if (calls[g].position < 0)
                calls[g].position += calls[g].length;
        }
    }

    for (int g = 0; g < count; ++g)
    {
        auto& delay = *delays[g];
        storeStage (saturationFirst, g, delay.saturationLowpass.s1, delay.saturationLowpass.s2);
        storeStage (saturationSecond, g, delay.saturationLowpass.s3, delay.saturationLowpass.s4);
        storeStage (highPassStage, g, delay.highPass.s1, delay.highPass.s2);
        storeStage (lowPassStage, g, delay.lowPass.s1, delay.lowPass.s2);
        delay.endCall (calls[g], *blocks[g]);
    }
}

VK_AVX_CLONES
void PitchShiftDelay::processTogether (PitchShiftDelay* const* delays, juce::dsp::AudioBlock<float>* const* blocks, int count) noexcept
{
    jassert (count == 1 || count == 2);
    // The number of delays is a constant inside the loop, so its per-sample loops over the
    // delays unroll and the single delay's mirroring costs no tests.
    if (count == 2)
        runTogether<2> (delays, blocks);
    else
        runTogether<1> (delays, blocks);
}
