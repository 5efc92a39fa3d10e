/*
 * Runs a stereo feedback delay whose loop passes through a pitch shifter, saturation and
 * state-variable tone filters. Each block first fills per-sample left and right delay times in
 * samples. These come from smoothed loop times plus an LFO, and, when drift is on, filtered noise,
 * slow random wander and a flutter oscillator, all minus the shifter's latency. The loop then
 * reads each line, adds the saturated return to the input, shifts it, saturates and filters it and
 * writes it back, while the tap it read becomes the output. prepare() sizes the lines and buffers
 * and must come before process(). Filter states and random generators live in locals during the
 * block and are stored back afterwards.
 */
#include "effect/dsp/PitchShiftDelay.h"

#include <cmath>

// The loop's steps are written once as lambdas and called from two orders; they must
// inline, or their states leave registers for every sample.
#if defined(__GNUC__)
 #define VK_ALWAYS_INLINE __attribute__ ((always_inline))
#else
 #define VK_ALWAYS_INLINE
#endif
#include <limits>

PitchShiftDelay::PitchShiftDelay (bool)
{
    // Each smoother starts settled at its member's default, so nothing glides before the first
    // setter; prepare() and reset() repeat this.
    feedbackSmoother.setCurrentAndTargetValue (feedback);
    depthSmoother.setCurrentAndTargetValue (lfoDepth);
    lowpassSmoother.setCurrentAndTargetValue (lowpassHz);
    highpassSmoother.setCurrentAndTargetValue (highpassHz);
    delayLeftSmoother.setCurrentAndTargetValue (delayMsLeft);
    delayRightSmoother.setCurrentAndTargetValue (delayMsRight);
    wanderASmoother.setCurrentAndTargetValue (0.0f);
    wanderBSmoother.setCurrentAndTargetValue (0.0f);

    saturationLowpass.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);

    // The balanced rule matters only when the wet mix is below 1; when fully wet, process() skips
    // the mixer.
    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
}

void PitchShiftDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    preparedRate = spec.sampleRate;
    // The maximum delay is four seconds, for example 192000 samples at 48 kHz.
    maxDelaySamples = 4 * (int) preparedRate;

    lfo.prepare (spec.sampleRate);
    flutter.prepare (spec.sampleRate);

    // Cutoffs in Hz: the delay-time noise is lowpassed at 20 Hz, the drive and feedback noise at
    // 700 Hz.
    delayNoiseFilter.cutoff = 20.0f;
    driveNoiseFilter.cutoff = 700.0f;
    feedbackNoiseFilter.cutoff = 700.0f;
    for (auto* filter : { &delayNoiseFilter, &driveNoiseFilter, &feedbackNoiseFilter })
        filter->prepare (preparedRate);

    dryWetMixer.prepare (spec);
    // process() writes one delay time per sample into each row, so blocks must not exceed
    // maximumBlockSize.
    delayTimes.setSize (2, (int) spec.maximumBlockSize);

    pitchShifter.prepare (spec.sampleRate, (int) spec.numChannels);

    // Lines hold maxDelaySamples + 1 samples, with at least 4, so the longest clamped delay still
    // reads the oldest stored sample.
    lineLength = std::max (4, maxDelaySamples + 1);
    leftLine.assign ((size_t) lineLength, 0.0f);
    rightLine.assign ((size_t) lineLength, 0.0f);
    highPass.cutoffHz = lowPass.cutoffHz = -1.0f; // coefficients follow the new rate
    saturationLowpass.prepare (spec);
    // The -1 never equals a real cutoff, so the next process() recomputes this stage, and the
    // first filterAndWrite recomputes both tone filters.
    saturationStage.cutoffHz = -1.0f;

    // steps(0.1) at 44.1 kHz is floor(4410) = 4410 samples.
    const auto steps = [this] (double seconds) { return (int) std::floor (seconds * preparedRate); };
    for (auto* smoother : { &feedbackSmoother, &depthSmoother, &lowpassSmoother, &highpassSmoother })
        smoother->reset (steps (0.1));
    // Loop times and wander glide over half a second, slower than the 0.1 s glides of tone, depth
    // and feedback.
    for (auto* smoother : { &delayLeftSmoother, &delayRightSmoother, &wanderASmoother, &wanderBSmoother })
        smoother->reset (steps (0.5));

    pitchShifter.setSemitones (transposeSemitones);
    // Recording the value handed over lets process() call setSemitones() only when the
    // transposition changes.
    lastTransposition = transposeSemitones;

    // A new wander target comes every two seconds, for example 96000 samples at 48 kHz.
    wanderPeriod = juce::roundToInt (preparedRate / 0.5);

    // reset() clears lines and states, so preparing also silences the loop.
    reset();
}

void PitchShiftDelay::reset()
{
    // Smoothers jump to the current settings, so nothing glides right after a reset.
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

    // Shifter frames, both lines and every filter state are cleared, so no old loop content plays
    // back.
    pitchShifter.clearFrames();
    std::fill (leftLine.begin(), leftLine.end(), 0.0f);
    std::fill (rightLine.begin(), rightLine.end(), 0.0f);
    linePosition = 0;
    highPass.reset();
    lowPass.reset();
    saturationLowpass.reset();
    saturationStage.reset();
    // At zero, the first drifted sample draws new wander targets.
    wanderCounter = 0;
}

void PitchShiftDelay::setStereoDelayTimes()
{
    // A logistic curve: small spreads stay subtle, the widest settings open up quickly.
    const float spread = stereoSpread;
    // For example, spread 0.1 gives a ≈ 14.41 and curve ≈ 0.033, so the sides sit at 1.016 and
    // 0.984 of the base time. Spread 0 gives curve ≈ 0 and spread ±1 gives curve ≈ 1.
    const float a = std::exp ((std::abs (spread) - 0.5f) * -6.67f);
    const float curve = (1.0f / (a + 1.0f) - 0.0343898013f) * 1.07385969f;

    const float longerSide = 1.0f + 0.5f * curve;
    const float shorterSide = 1.0f - 0.5f * curve;
    // A negative spread puts the longer time on the left; zero or positive puts it on the right.
    delayMsLeft = (spread < 0.0f ? longerSide : shorterSide) * baseDelayMs;
    delayMsRight = (spread < 0.0f ? shorterSide : longerSide) * baseDelayMs;

    delayLeftSmoother.setTargetValue (delayMsLeft);
    delayRightSmoother.setTargetValue (delayMsRight);

    // The long engine serves once the shorter side can hold both engines' latencies.
    const auto rate = (float) preparedRate;
    // For example, a 500 ms shorter side at 48 kHz is 24000 samples; taking off 0.05 s (2400)
    // leaves 21600, and the long engine is used if that exceeds its block size.
    const float shorterSamples = std::floor (std::min (delayMsLeft, delayMsRight) * rate * 0.001f);
    pitchShifter.setUseLongEngine (shorterSamples - 0.05f * rate > (float) pitchShifter.getLongEngine().blockSamples());
}

void PitchShiftDelay::setTranspose (float semitones)
{
    transposeSemitones = semitones;
    // Any magnitude above the smallest normal float turns the shifter on; zero keeps the loop
    // unshifted, and its latency stays out of the delay.
    shifterActive = std::abs (semitones) > std::numeric_limits<float>::min();
}

void PitchShiftDelay::setFeedback (float newFeedback)
{
    feedback = newFeedback;
    // Only the target moves; the loop glides there over the ramp that prepare() set. The depth,
    // cutoff and delay-time setters work the same way.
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
    // The four generators get seed, seed + 7919, seed + 2·7919 and seed + 3·7919, so each starts
    // from a distinct seed.
    for (auto* random : { &delayNoiseRandom, &loopNoiseRandom, &wanderARandom, &wanderBRandom })
        random->setSeed (seed + 7919 * offset++);
}

float PitchShiftDelay::limitDelay (float samples) const noexcept
{
    // The result is clamped to [1, maxDelaySamples]. At least one sample keeps the read behind
    // this sample's write: a modulation pulling 3 samples to -2 reads at 1.
    if (samples < 1.0f)
        return 1.0f;
    return std::min (samples, (float) maxDelaySamples);
}

void PitchShiftDelay::process (juce::dsp::AudioBlock<float>& block)
{
    const int numSamples = (int) block.getNumSamples();
    const auto rate = (float) preparedRate;
    // range is 0.1 s in samples, 4800 at 48 kHz; every modulation term is a fraction of it.
    const float range = 0.1f * rate;
    const float drift = driftAmount;
    const float ceiling = saturationCeiling;

    if (transposeSemitones != lastTransposition)
    {
        pitchShifter.setSemitones (transposeSemitones);
        lastTransposition = transposeSemitones;
    }

    // Fully wet (as the effect runs it), the blend would hand the wet signal back unchanged.
    const bool blendWithDry = ! dryWetMixer.isFullyWet();
    // Dry samples are captured before the loop overwrites the block.
    if (blendWithDry)
        dryWetMixer.pushDrySamples (juce::dsp::AudioBlock<const float> (block));

    // The shifter's latency comes off the delay only while the shifter is active.
    const float latency = shifterActive ? (float) pitchShifter.getSelectedLatency() : 0.0f;
    float* delayLeft = delayTimes.getWritePointer (0);
    float* delayRight = delayTimes.getWritePointer (1);
    // The generator state is copied to a local for the block and stored back at 784.
    InlineRandom delayNoise (delayNoiseRandom);

    for (int k = 0; k < numSamples; ++k)
    {
        const float sweep = lfo.processSample();
        const float depth = depthSmoother.getNextValue();
        // Depth is squared: depth 0.5 at 48 kHz gives 0.05 × 4800 × 0.25 = 60 samples per unit of
        // LFO output.
        float modulation = 0.05f * range * depth * depth * sweep;

        if (drift > 0.0f)
        {
            // The counter wraps at wanderPeriod, so new targets, each in [-0.5, 0.5), are drawn
            // once per period and glided to over half a second.
            if (wanderCounter == 0)
            {
                wanderASmoother.setTargetValue (wanderARandom.nextFloat() - 0.5f);
                wanderBSmoother.setTargetValue (wanderBRandom.nextFloat() - 0.5f);
            }
            if (++wanderCounter >= wanderPeriod)
                wanderCounter = 0;

            const float noise = delayNoiseFilter.lowpass (0, delayNoise.nextFloat() - 0.5f);
            const float wanderA = wanderASmoother.getNextValue();
            const float wanderB = wanderBSmoother.getNextValue();
            // Wander detunes the flutter by less than half a hertz either side of 10 Hz.
            flutter.setFrequency (10.0f - wanderA);
            const float flutterValue = flutter.processSample();

            // Noise scales with depth squared and drift, wander with drift, and flutter with drift
            // squared, offset by wanderB.
            modulation += 0.1f * range * depth * depth * noise * drift
                          + 0.15f * drift * wanderA * range
                          + 0.015f * range * drift * drift * flutterValue * (wanderB + 0.667f);
        }

        // Milliseconds become samples: 250 ms at 48 kHz is 12000.
        const float left = std::max (0.0f, delayLeftSmoother.getNextValue() * rate * 0.001f);
        const float right = std::max (0.0f, delayRightSmoother.getNextValue() * rate * 0.001f);
        delayLeft[k] = limitDelay (left + modulation - latency);
        delayRight[k] = limitDelay (right + modulation - latency);
    }
    delayNoise.storeInto (delayNoiseRandom);

    float* left = block.getChannelPointer (0);
    float* right = block.getChannelPointer (1);
    float* lines[2] = { leftLine.data(), rightLine.data() };
    const int length = lineLength;
    const auto upperLimit = (float) (length - 1);
    // The return is scaled by 1 - drift; drift 0.0825 leaves 0.9175.
    const float keep = 1.0f - drift;
    // position counts down, and sample i of a chunk lives at position - i, wrapped.
    int position = linePosition;

    // The inline two-stage lowpass is used only while the Linkwitz-Riley filter is set to lowpass;
    // any other type runs the library filter sample by sample.
    const bool inlineSaturationStage = saturationLowpass.getType() == juce::dsp::LinkwitzRileyFilterType::lowpass;
    // Coefficients are recomputed only when the cutoff differs from the one last applied, as it
    // does after prepare() set -1.
    if (saturationLowpass.getCutoffFrequency() != saturationStage.cutoffHz)
        saturationStage.setCutoff (preparedRate, saturationLowpass.getCutoffFrequency());

    // The filter states run in locals for the block: stores into the lines could otherwise
    // alias them and force a reload after every one.
    StereoStage saturationFirst (saturationStage.s1, saturationStage.s2);
    StereoStage saturationSecond (saturationStage.s3, saturationStage.s4);
    StereoStage highPassStage (highPass.s1, highPass.s2);
    StereoStage lowPassStage (lowPass.s1, lowPass.s2);
    // Coefficient sums are formed once per block; the tone filters' copies are refreshed whenever
    // a cutoff moves.
    const StereoPair saturationG = saturationStage.g, saturationGPlusR2 = saturationStage.R2 + saturationStage.g;
    const StereoPair saturationH = saturationStage.h;
    StereoPair highPassG = highPass.g, highPassGPlusR2 = highPass.g + highPass.R2, highPassH = highPass.h;
    StereoPair lowPassG = lowPass.g, lowPassGPlusR2 = lowPass.g + lowPass.R2, lowPassH = lowPass.h;
    const StereoPair ceilingPair = ceiling, keepPair = keep;
    InlineRandom loopNoise (loopNoiseRandom);

    // The loop in three steps: read the line and bend the return, run the shifter, then
    // saturate, filter and write back. The steps only commute when no read in a chunk can
    // reach a sample written in that chunk, which holds whenever every delay in the chunk
    // is at least the chunk's length (as it always is once the shifter's latency is taken
    // off a loop time longer than it). Then each step runs over the whole chunk: its work
    // for one sample no longer waits on the long chain of the one before. Shorter delays
    // take the steps sample by sample; both orders give the same numbers.
    float tapsLeft[chunkLength], tapsRight[chunkLength];
    // These are chunk scratch buffers. The taps become the block output, the loop values pass
    // between steps, and the drive noise is drawn in the first step and used in the third.
    float loopLeft[chunkLength], loopRight[chunkLength];
    float driveNoises[chunkLength];

    // k indexes the block and i the chunk. Two noise values are drawn per sample in a fixed order,
    // so both step orders use the same sequence.
    const auto readAndReturn = [&] (int k, int i) VK_ALWAYS_INLINE
    {
        const float loopGain = feedbackSmoother.getNextValue();
        const float u1 = loopNoise.nextFloat();
        const float u2 = loopNoise.nextFloat();
        driveNoises[i] = driveNoiseFilter.lowpass (0, u1 - 0.5f);
        // Feedback noise is centred on zero in [-1, 1) before filtering and is scaled by drift.
        const float feedbackNoise = drift * feedbackNoiseFilter.lowpass (0, 2.0f * u2 - 1.0f);

        // Linear interpolation between the samples delayInt and delayInt + 1 behind the
        // write position (delays are at least one sample, so the pair is never unwritten).
        const int samplePosition = position - i < 0 ? position - i + length : position - i;
        const float delays[2] = { delayLeft[k], delayRight[k] };
        float taps[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            const float delay = juce::jlimit (0.0f, upperLimit, delays[ch]);
            const int delayInt = (int) delay; // not negative, so truncation is the floor
            const float delayFrac = delay - (float) delayInt;
            int index1 = samplePosition + delayInt;
            int index2 = index1 + 1;
            // The modulo is needed only when index2 runs past the end. If index2 wraps to
            // samplePosition itself, it reads the slot about to be overwritten, which holds the
            // oldest sample.
            if (index2 >= length)
            {
                index1 %= length;
                index2 %= length;
            }
            const float value1 = lines[ch][index1];
            const float value2 = lines[ch][index2];
            // For example, a delay of 10.25 reads 0.75 × value1 + 0.25 × value2.
            taps[ch] = value1 + delayFrac * (value2 - value1);
        }
        tapsLeft[i] = taps[0];
        tapsRight[i] = taps[1];

        // Loop gain is applied before saturating; the unscaled tap goes to the output.
        const StereoPair t = saturate (StereoPair (taps[0], taps[1]) * loopGain);
        // Drift trims the return by keep and adds noise in proportion to its magnitude; the result
        // is saturated at twice its level, halved, and added to the input.
        const StereoPair returned = 0.5f * saturate (2.0f * (keepPair * t + t.abs() * feedbackNoise));
        const StereoPair v = StereoPair (left[k], right[k]) + returned;
        loopLeft[i] = v.left();
        loopRight[i] = v.right();
    };

    const auto shift = [&] (int i) VK_ALWAYS_INLINE
    {
        if (shifterActive)
        {
            // The shifter takes one stereo sample and leaves its output in sample 0 of
            // outputFrame.
            pitchShifter.processStereoSamples (loopLeft[i], loopRight[i]);
            loopLeft[i] = pitchShifter.outputFrame.getSample (0, 0);
            loopRight[i] = pitchShifter.outputFrame.getSample (1, 0);
        }
    };

    const auto filterAndWrite = [&] (int k, int i) VK_ALWAYS_INLINE
    {
        const float highHz = highpassSmoother.getNextValue();
        const float lowHz = lowpassSmoother.getNextValue();
        // Cutoffs are compared with those last applied, so coefficients are recomputed only while
        // a smoother moves; in both step orders the smoothers step once per sample.
        const bool highMoved = highHz != highPass.cutoffHz, lowMoved = lowHz != lowPass.cutoffHz;
        if (highMoved && lowMoved)
        {
            // Both glide together whenever the tone moves: one paired computation serves both.
            const float hz[2] = { highHz, lowHz };
            float g[2], h[2];
            stateVariableCoefficientPair (preparedRate, hz, g, h);
            highPass.setCoefficients (highHz, g[0], h[0]);
            lowPass.setCoefficients (lowHz, g[1], h[1]);
        }
        else if (highMoved)
            highPass.setCutoff (preparedRate, highHz);
        else if (lowMoved)
            lowPass.setCutoff (preparedRate, lowHz);

        if (highMoved)
            highPassG = highPass.g, highPassGPlusR2 = highPass.g + highPass.R2, highPassH = highPass.h;
        if (lowMoved)
            lowPassG = lowPass.g, lowPassGPlusR2 = lowPass.g + lowPass.R2, lowPassH = lowPass.h;

        StereoPair v (loopLeft[i], loopRight[i]);
        // Drive noise scales with the signal's magnitude and with drift.
        v = v + v.abs() * driveNoises[i] * 0.5f * drift;
        // Dividing by the ceiling and multiplying back places the saturation relative to it, for
        // example 3.0825.
        v = ceilingPair * saturate (v / ceilingPair);
        // Two cascaded state-variable lowpass stages share the same coefficients.
        if (inlineSaturationStage)
            v = saturationSecond.process<false> (saturationFirst.process<false> (v, saturationG, saturationGPlusR2, saturationH),
                                                 saturationG, saturationGPlusR2, saturationH);
        else
            v = { saturationLowpass.processSample (0, v.left()), saturationLowpass.processSample (1, v.right()) };
        v = highPassStage.process<true> (v, highPassG, highPassGPlusR2, highPassH);
        v = lowPassStage.process<false> (v, lowPassG, lowPassGPlusR2, lowPassH);

        // The filtered value goes into the same slot that this sample's read was based on.
        const int samplePosition = position - i < 0 ? position - i + length : position - i;
        lines[0][samplePosition] = v.left();
        lines[1][samplePosition] = v.right();
        // The output is the raw tap, taken before loop gain and filtering.
        left[k] = tapsLeft[i];
        right[k] = tapsRight[i];
    };

    for (int first = 0; first < numSamples; first += chunkLength)
    {
        const int count = std::min (chunkLength, numSamples - first);

        // Starting from upperLimit keeps the minimum within the line's reach.
        float shortestDelay = upperLimit;
        for (int i = 0; i < count; ++i)
            shortestDelay = std::min ({ shortestDelay, delayLeft[first + i], delayRight[first + i] });

        // For example, with count 32 and shortest delay 40, each step runs over the whole chunk;
        // with shortest delay 20, reads would reach samples written in the chunk, so the steps
        // interleave.
        if (shortestDelay >= (float) count)
        {
            for (int i = 0; i < count; ++i)
                readAndReturn (first + i, i);
            for (int i = 0; i < count; ++i)
                shift (i);
            for (int i = 0; i < count; ++i)
                filterAndWrite (first + i, i);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                readAndReturn (first + i, i);
                shift (i);
                filterAndWrite (first + i, i);
            }
        }

        // position moves back by the chunk length, wrapping below zero.
        position -= count;
        if (position < 0)
            position += length;
    }

    // Local generator and filter states are written back for the next block.
    loopNoise.storeInto (loopNoiseRandom);
    saturationFirst.store (saturationStage.s1, saturationStage.s2);
    saturationSecond.store (saturationStage.s3, saturationStage.s4);
    highPassStage.store (highPass.s1, highPass.s2);
    lowPassStage.store (lowPass.s1, lowPass.s2);

    linePosition = position;

    // The mixer blends with the dry samples captured at 744; it is skipped when fully wet.
    if (blendWithDry)
        dryWetMixer.mixWetSamples (block);

    // Tiny states are flushed to zero after each block so decaying tails do not linger as
    // denormals.
    highPass.snapToZero();
    lowPass.snapToZero();
    saturationLowpass.snapToZero();
    saturationStage.snapToZero();
    delayNoiseFilter.snapToZero();
    driveNoiseFilter.snapToZero();
    feedbackNoiseFilter.snapToZero();
}
