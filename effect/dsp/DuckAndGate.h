#pragma once

#include "effect/dsp/LevelFollower.h"

#include <juce_dsp/juce_dsp.h>

/** The chain's dynamics, acting at its two ends. At the input a gate pulls quiet passages
    down (the follower's envelope of the input decides); at the output the wet signal is
    ducked under loud input and lifted in silence, and a second gate follows the wet
    signal's own level so the tail closes with it.

    The two stages share the input's envelope, so processInput() takes in a whole block and
    processOutput() then runs on the same block's stretches, in order. At most one of duck
    and gate is non-zero in practice, but both work together.

    Setters take effect on the next process call; prepare() allocates, nothing else does.
*/
class DuckAndGate
{
public:
    DuckAndGate();

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the followers and ends the glides of duck and gate at their targets. */
    void reset() noexcept;

    /** Follows the input level of the block's first two channels and gates them. */
    void processInput (juce::dsp::AudioBlock<float>& block) noexcept;

    /** Ducks and gates the stretch of the block given to processInput() that starts at
        start (the block passed here holds just that stretch). */
    void processOutput (juce::dsp::AudioBlock<float>& stretch, int start) noexcept;

    /** 0..1: how far loud input lowers the wet signal (and silence lifts it). */
    void setDuck (float amount) noexcept                 { duckSmoother.setTargetValue (amount); }
    /** 0..1: how far quiet passages are pulled down. */
    void setGate (float amount) noexcept                 { gateSmoother.setTargetValue (amount); }
    /** The followers let go over times counted in beats. */
    void setBeatLength (float secondsPerBeat) noexcept;

    static constexpr double glideSeconds = 0.1;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    LevelFollower inputPeakFollower, inputRmsFollower, wetFollower;
    juce::AudioBuffer<float> rows;   // the input's envelope and the gate amount, a sample each
    Smoother duckSmoother { 0.0f };
    Smoother gateSmoother { 0.0f };
};
