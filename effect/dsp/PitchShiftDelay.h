#pragma once

#include "effect/dsp/RubberBandPitchShifter.h"

#include <juce_dsp/juce_dsp.h>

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

    float getDelayMsLeft() const noexcept { return delayMsLeft; }
    float getDelayMsRight() const noexcept { return delayMsRight; }
    bool isShifterActive() const noexcept { return shifterActive; }
    int getMaxDelaySamples() const noexcept { return maxDelaySamples; }
    const RubberBandPitchShifter& getPitchShifter() const noexcept { return pitchShifter; }

    // Settings the owner writes directly.
    float baseDelayMs = 250.0f;
    float stereoSpread = 0.0f;
    float wetMix = 0.5f;
    float driftAmount = 0.0f;
    float saturationCeiling = 4.0f;
    juce::dsp::LinkwitzRileyFilter<float> saturationLowpass;
    juce::dsp::DryWetMixer<float> dryWetMixer { 0 };

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using LoopLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    float limitDelay (float samples) const noexcept;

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

    juce::dsp::Oscillator<float> lfo, flutter;

    juce::Random delayNoiseRandom, loopNoiseRandom, wanderARandom, wanderBRandom;
    juce::dsp::FirstOrderTPTFilter<float> delayNoiseFilter, driveNoiseFilter, feedbackNoiseFilter;

    LoopLine leftLine, rightLine;
    juce::dsp::StateVariableTPTFilter<float> highPass, lowPass;

    juce::AudioBuffer<float> delayTimes;
    RubberBandPitchShifter pitchShifter;
};
