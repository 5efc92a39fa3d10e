#pragma once

#include "effect/dsp/ChainMapping.h"
#include "effect/dsp/pitch/PitchShiftDelay.h"

#include <juce_dsp/juce_dsp.h>

/** The two octave delays, an octave up and an octave down, and how they join the signal.

    Each delay works on its own copy of the input, taken before the input gate so that a gated
    input still feeds them (takeInput() once a host block). process() then runs them over a
    stretch of that block and adds them in by the blend: the up octave at 0.85 of it, the down
    octave louder, at 1.5, since it sits lower in the ear. With both on they run as a pair,
    which gives the same output for less work.

    Setters take effect on the next process(); prepare() allocates, nothing else does.
*/
class OctaveDelays
{
public:
    OctaveDelays();

    /** The fixed settings both delays run with (spread, drift, saturation, fully wet); also
        used by the benchmark so that it measures a delay as the effect runs it. */
    static void applyFixedSettings (PitchShiftDelay& delay);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    /** Keeps each delay's copy of the block's first two channels (at most the prepared size). */
    void takeInput (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Runs the delays over the stretch of the input block that starts at start, and adds
        them to `stretch` (that stretch of the block being processed). */
    void process (juce::dsp::AudioBlock<float>& stretch, int start);

    /** "8ve" choice index: which delays run. A delay switched off is cleared, so switching it
        on later starts from silence instead of replaying what was left in its loop. */
    void setOctaveChoice (float choiceIndex);
    void setModulation (const chain::OctaveDelaySettings& settings);
    void setLoopTime (float milliseconds);
    void setTone (const chain::DelayTone& tone);
    /** Blend 0..1 sets how much of the delays is added; the feedback of both loops. */
    void setBlend (float blend, float feedback) noexcept;

    void setRandomSeed (juce::int64 seed) noexcept;

    const chain::OctaveSwitch& getOctaveSwitch() const noexcept { return octaves; }

    static constexpr double glideSeconds = 0.1;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void addDelay (Smoother& gain, float gainScale, int firstChannel, juce::dsp::AudioBlock<float>& stretch, int start) noexcept;

    chain::OctaveSwitch octaves;
    PitchShiftDelay upDelay, downDelay;
    juce::AudioBuffer<float> copies;   // each delay's copy of the input: up 0-1, down 2-3
    Smoother upGain { 0.0f }, downGain { 0.0f };
    float blendAmount = 0.5f;
    float feedbackAmount = 0.5f;
};
