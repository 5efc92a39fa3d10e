#pragma once

#include "effect/dsp/RingDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <type_traits>
#include <vector>

/** A Schroeder all-pass around a delay line with a one-pole low-pass inside its loop.

    It is kept as a plain aggregate on purpose: the plate and the reverb tank write the
    coefficients and the delay straight into it and step it once per sample, and the tank
    even works out one of its all-passes in place to read taps off the line.

    The owner prepares `delayLine` for one channel at the element's rate, sets `sampleRate`
    to that rate and calls setDampingAmount() again whenever either changes.
*/
template <typename SampleType, typename InterpolationType>
struct BasicDiffuseDelay
{
    SampleType gain          = SampleType (0.5);
    SampleType damping       = SampleType (0);
    SampleType smoothing     = SampleType (0);
    SampleType referenceRate = SampleType (29761);  // rate at which a damping amount sounds as intended
    SampleType sampleRate    = SampleType (24000);
    SampleType state         = SampleType (0);
    SampleType feedbackTerm  = SampleType (0);
    SampleType lastOutput    = SampleType (0);
    SampleType lastInput     = SampleType (0);
    RingDelayLine<SampleType, InterpolationType> delayLine { 512 };

    /** Scales the damping by referenceRate / sampleRate, so that one amount damps alike at
        every rate the element runs at. */
    void setDampingAmount (SampleType amount) noexcept
    {
        damping = juce::jlimit (SampleType (0), SampleType (1), amount);
        smoothing = juce::jlimit (SampleType (0), SampleType (1), damping * referenceRate / sampleRate);
    }

    /** Sets the loop delay, held within what the line can hold. */
    void setDelay (SampleType delayInSamples) noexcept
    {
        delayLine.setDelay (juce::jlimit (SampleType (0),
                                          (SampleType) delayLine.getMaximumDelayInSamples(),
                                          delayInSamples));
    }

    SampleType processSample (SampleType input) noexcept
    {
        lastInput = input;
        delayLine.pushSample (0, input + feedbackTerm);
        const auto delayed = delayLine.popSample (0);

        const auto damped = smoothing * state + (SampleType (1) - smoothing) * delayed;
        lastOutput = damped;
        state = damped;

        feedbackTerm = -damped * gain;
        return gain * input + damped;
    }
};
