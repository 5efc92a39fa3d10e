#pragma once

#include "effect/dsp/pitch/PhaseVocoderEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Frame-by-frame front end of two phase-vocoder pitch engines: a short-window engine for
    short loop times and a long-window engine (cleaner, but twice the latency) for longer
    ones. A change of transposition reaches both engines together, so switching between
    them never plays a stale factor.
*/
class RubberBandPitchShifter
{
public:
    RubberBandPitchShifter();

    /** Configures both engines for the rate (short: 50 ms block, 12.5 ms interval; long:
        100 ms block, 40 ms interval), resets them and clears the frames. Allocates. */
    void prepare (double newSampleRate, int numChannels);

    /** Stores the transposition; the engines take it with the next frame. */
    void setSemitones (float newSemitones) noexcept;
    float getSemitones() const noexcept { return semitones; }

    /** Selects an engine; a change of choice resets both so neither replays old material. */
    void setUseLongEngine (bool shouldUseLongEngine) noexcept;
    bool isUsingLongEngine() const noexcept { return useLongEngine; }

    /** Latency of the selected engine, which is its block length. */
    int getSelectedLatency() const noexcept;

    /** Offsets both engines' frame grids by this fraction of their interval (0 to 1); see
        PhaseVocoderEngine::setHopOffset. */
    void setHopPhase (float fractionOfInterval) noexcept;

    void resetEngines() noexcept;
    void clearFrames() noexcept;

    /** Takes one stereo frame and leaves one in outputFrame (channel 0 left, 1 right).
        Inline, since a feedback loop calls it once a sample. */
    void processStereoSamples (float left, float right) noexcept
    {
        inputFrame.setSample (0, 0, left);
        if (channelCount > 1)
            inputFrame.setSample (1, 0, right);

        if (pendingFactor != appliedFactor)
            applyPendingFactor();

        auto& engine = useLongEngine ? longEngine : shortEngine;
        engine.processSingleSample (inputFrame.getArrayOfReadPointers(), outputFrame.getArrayOfWritePointers());
    }

    /** processStereoSamples() in place, for the delay loop: the same engine work and the same
        output, without going through the one-sample frames. */
    void processStereoInPlace (float& left, float& right) noexcept
    {
        if (channelCount != 2)
        {
            processStereoSamples (left, right);
            left = outputFrame.getSample (0, 0);
            right = outputFrame.getNumChannels() > 1 ? outputFrame.getSample (1, 0) : 0.0f;
            return;
        }

        if (pendingFactor != appliedFactor)
            applyPendingFactor();
        auto& engine = useLongEngine ? longEngine : shortEngine;
        engine.processStereoSample (left, right);
    }

    /** processStereoInPlace() for a run of samples, sample i at left[i * stride] and
        right[i * stride] (see PhaseVocoderEngine::processStereoRun for why the stride is fixed). */
    template <int stride>
    void processStereoRunInPlace (float* left, float* right, int count) noexcept
    {
        if (channelCount != 2)
        {
            for (int i = 0; i < count; ++i)
                processStereoInPlace (left[i * stride], right[i * stride]);
            return;
        }

        if (pendingFactor != appliedFactor)
            applyPendingFactor();
        auto& engine = useLongEngine ? longEngine : shortEngine;
        engine.processStereoRun<stride> (left, right, count);
    }

    const PhaseVocoderEngine& getShortEngine() const noexcept { return shortEngine; }
    const PhaseVocoderEngine& getLongEngine() const noexcept { return longEngine; }
    double getSampleRate() const noexcept { return sampleRate; }

    juce::AudioBuffer<float> inputFrame;
    juce::AudioBuffer<float> outputFrame;

private:
    void applyPendingFactor() noexcept;

    double sampleRate = 48000.0;
    int channelCount = 2;
    double pendingFactor = 1.0;
    double appliedFactor = 1.0;
    float semitones = 0.0f;
    bool useLongEngine = false;
    float hopPhase = 0.0f;
    PhaseVocoderEngine shortEngine;
    PhaseVocoderEngine longEngine;
};
