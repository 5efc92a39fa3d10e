#pragma once

#include "effect/dsp/DryWetBlend.h"
#include "effect/dsp/FastMath.h"
#include "effect/dsp/RingDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** A stereo feedback echo with a slowly swept delay, blended with its input.

    Both channels share one delay time; an LFO sweeps it by up to half a percent (the depth
    scales the sweep), so the repeats drift a little in pitch the way a tape echo's do. The
    delay, feedback and depth glide to new values over a tenth of a second; the wet share
    ramps as the blend's gains do.

    Setters take effect on the next process(); prepare() allocates, nothing else does.
*/
class StereoEcho
{
public:
    StereoEcho() = default;

    /** Sizes the line for two seconds at the prepared rate, and the per-sample rows for its
        block size. Ends every glide at its target. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the line and the feedback memory; the settings stay. */
    void reset() noexcept;
    /** Clears only the feedback memory, the last output of each channel. */
    void clearLastOutput() noexcept          { echoLastOutput = { 0.0f, 0.0f }; }

    /** Processes the first two channels of the block in place. */
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    /** Delay in samples, held to two seconds. */
    void setDelay (float samples) noexcept               { delaySmoother.setTargetValue (samples); }
    /** Share of the output fed back into the line. */
    void setFeedback (float amount) noexcept             { feedbackSmoother.setTargetValue (amount); }
    /** 0..1: how far the LFO sweeps the delay (1 = half a percent either way). */
    void setModDepth (float depth) noexcept              { depthSmoother.setTargetValue (depth); }
    void setModRate (float hz) noexcept                  { lfo.setFrequency (hz); }
    /** Share of the echo in the output, clamped to 0..1. */
    void setWetProportion (float proportion) noexcept;

    float getMaximumDelay() const noexcept               { return maximumDelaySamples; }

    static constexpr double glideSeconds = 0.1;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Line = RingDelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    fastmath::SineOscillator lfo;
    Line line { 0 };
    DryWetBlend mixer;
    juce::AudioBuffer<float> controlRows;   // per-sample feedback, base delay, depth and LFO sine of a block
    float wetProportion = 0.15f;
    float maximumDelaySamples = 96000.0f;
    std::array<float, 2> echoLastOutput { 0.0f, 0.0f };   // fed back into the line

    Smoother feedbackSmoother { 0.5f };
    Smoother delaySmoother { 0.5f };
    Smoother depthSmoother { 0.5f };
};
