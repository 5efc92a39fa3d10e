/*
 * Drives two phase-vocoder engines in step. prepare() sizes both from the sample rate and
 * reapplies the stored hop phase. setSemitones() only records a pending factor, which
 * applyPendingFactor() later hands to both engines at once.
 */
#include "effect/dsp/pitch/RubberBandPitchShifter.h"

#include <cmath>

RubberBandPitchShifter::RubberBandPitchShifter()
    : inputFrame (2, 1),
      outputFrame (2, 1)
{
    clearFrames();
}

void RubberBandPitchShifter::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    channelCount = numChannels;
    inputFrame.setSize (channelCount, 1);
    outputFrame.setSize (channelCount, 1);

    // At 48 kHz the short engine gets a 2400-sample block and a 600-sample interval; the long one
    // gets 4800 and 1920.
    shortEngine.prepare (channelCount, (int) (0.05 * sampleRate), (int) (0.0125 * sampleRate));
    longEngine.prepare (channelCount, (int) (0.1 * sampleRate), (int) (0.04 * sampleRate));
    // The intervals have just changed, so the stored hop phase is turned into new sample offsets.
    setHopPhase (hopPhase);
    resetEngines();
    clearFrames();
}

void RubberBandPitchShifter::setSemitones (float newSemitones) noexcept
{
    semitones = newSemitones;
    // The per-sample paths call applyPendingFactor() only while this value differs from
    // appliedFactor.
    pendingFactor = std::pow (2.0, (double) semitones / 12.0);
}

void RubberBandPitchShifter::setUseLongEngine (bool shouldUseLongEngine) noexcept
{
    if (shouldUseLongEngine == useLongEngine)
        return;

    useLongEngine = shouldUseLongEngine;
    resetEngines();
}

int RubberBandPitchShifter::getSelectedLatency() const noexcept
{
    return useLongEngine ? longEngine.blockSamples() : shortEngine.blockSamples();
}

void RubberBandPitchShifter::setHopPhase (float fractionOfInterval) noexcept
{
    hopPhase = juce::jlimit (0.0f, 1.0f, fractionOfInterval);

    for (auto* engine : { &shortEngine, &longEngine })
        engine->setHopOffset ((int) (hopPhase * (float) engine->intervalSamples()));
}

void RubberBandPitchShifter::resetEngines() noexcept
{
    shortEngine.reset();
    longEngine.reset();
}

void RubberBandPitchShifter::clearFrames() noexcept
{
    inputFrame.clear();
    outputFrame.clear();
}

void RubberBandPitchShifter::applyPendingFactor() noexcept
{
    const auto factor = (float) std::pow (2.0, (double) semitones / 12.0);
    shortEngine.setTransposeFactor (factor);
    longEngine.setTransposeFactor (factor);
    // Once appliedFactor matches, no further calls happen until the next setSemitones().
    appliedFactor = pendingFactor;
}
