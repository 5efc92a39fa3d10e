#pragma once

#include "effect/dsp/RingDelayLine.h"
#include "framework/processor/dsp/DampedAllpass.h"

#include <juce_dsp/juce_dsp.h>

#include <type_traits>
#include <vector>

/** A Schroeder all-pass around a delay line with a one-pole low-pass inside its loop.

    Its fields stay open on purpose: the plate and the reverb tank step it through a Stepper
    that keeps its state in registers, and the tank even works out one of its all-passes in
    place to read taps off the line. Settings go through prepare() and the setters, each of
    which takes effect on its own.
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

    /** Sets the rate the element runs at (the damping is scaled to it) and readies the line
        for one channel at its present length; setMaximumDelayInSamples() on the line may
        follow. */
    void prepare (double rate)
    {
        sampleRate = (SampleType) rate;
        delayLine.prepare ({ rate, 1, 1 });
        setDampingAmount (damping);
    }

    void setGain (SampleType newGain) noexcept         { gain = newGain; }

    /** Scales the damping by referenceRate / sampleRate, so that one amount damps alike at
        every rate the element runs at. */
    void setDampingAmount (SampleType amount) noexcept
    {
        damping = juce::jlimit (SampleType (0), SampleType (1), amount);
        smoothing = juce::jlimit (SampleType (0), SampleType (1), damping * referenceRate / sampleRate);
    }

    /** Clears the line and the loop's state; the settings stay. */
    void reset() noexcept
    {
        delayLine.reset();
        state = feedbackTerm = lastOutput = lastInput = SampleType (0);
    }

    /** Sets the loop delay, held within what the line can hold. */
    void setDelay (SampleType delayInSamples) noexcept
    {
        delayLine.setDelay (juce::jlimit (SampleType (0),
                                          (SampleType) delayLine.getMaximumDelayInSamples(),
                                          delayInSamples));
    }

    /** The element's running state in locals for a run of steps on its one channel: through
        the element itself every store into the ring forces the state and the positions to be
        loaded again. The gain and the smoothing are read from the element at every step, so a
        setter called between steps takes effect as it would between processSample() calls.
        store() hands the state back. */
    struct Stepper
    {
        explicit Stepper (BasicDiffuseDelay& element) noexcept
            : owner (element), line (element.delayLine.getCursor (0)),
              allpass { element.state, element.feedbackTerm },
              lastOutput (element.lastOutput), lastInput (element.lastInput)
        {
        }

        /** processSample() for a delay split into its whole and fractional parts. */
        SampleType process (SampleType input, int whole, SampleType fraction) noexcept
        {
            lastInput = input;
            line.push (allpass.lineInput (input));
            const auto delayed = line.pop (whole, fraction);
            const auto output = allpass.process (input, delayed, owner.gain, owner.smoothing);
            lastOutput = allpass.state;
            return output;
        }

        /** process() at the delay the line holds. */
        SampleType process (SampleType input) noexcept
        {
            return process (input, owner.delayLine.getWholeDelay(), owner.delayLine.getFractionalDelay());
        }

        void store() noexcept
        {
            owner.delayLine.setCursor (0, line);
            owner.state = allpass.state;
            owner.feedbackTerm = allpass.feedback;
            owner.lastOutput = lastOutput;
            owner.lastInput = lastInput;
        }

        BasicDiffuseDelay& owner;
        typename RingDelayLine<SampleType, InterpolationType>::Cursor line;
        vkdsp::DampedAllpass<SampleType> allpass;
        SampleType lastOutput, lastInput;
    };

    SampleType processSample (SampleType input) noexcept
    {
        Stepper stepper (*this);
        const auto output = stepper.process (input);
        stepper.store();
        return output;
    }
};
