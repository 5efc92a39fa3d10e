#pragma once

#include "effect/dsp/reverb/BasicDiffuseDelay.h"
#include "effect/dsp/DryWetGains.h"
#include "effect/dsp/FastMath.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Six sine voices move the read positions of four short delay lines, two per channel;
    the two taps of a channel are summed and blended with the dry signal.

    The voices run in two groups, a fast shimmer and a slow sway, each group with three
    phases a third of a half-cycle apart, so no two taps move together. */
class LushChorus
{
public:
    static constexpr int numVoices = 6;
    static constexpr int numLines = 4;

    LushChorus();

    void prepare (const juce::dsp::ProcessSpec& spec);
    /** Clears the lines and voices and lands every gliding setting on its target. */
    void reset() noexcept;
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** Hands the settings below, as written, to the voices, smoothers and blend; each takes
        effect from the next sample, gliding where the chorus glides it. prepare() calls it,
        so settings written before preparing need no call of their own. */
    void update() noexcept;

    // One setting written and handed over, as update() would.
    void setFastRate (float hz) noexcept;
    void setSlowRate (float hz) noexcept;
    void setDepth (float ms) noexcept;
    void setWetMix (float proportion) noexcept;
    void setBaseDelay (float ms) noexcept;
    void setFastAmount (float amount) noexcept;
    void setSlowAmount (float amount) noexcept;

    const juce::AudioBuffer<float>& getDelayBuffer() const noexcept { return delayBuffer; }
    const juce::OwnedArray<RingDelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>, juce::DummyCriticalSection>&
        getDelayLines() const noexcept { return delayLines; }

    // The settings, written directly (then update()) or through the setters above.
    float fastRate = 5.1f;      // Hz, voices 0-2
    float slowRate = 1.0f;      // Hz, voices 3-5
    float depthMs = 1.0f;
    float wetMix = 0.5f;
    float baseDelayMs = 0.0f;   // raised to at least the full swing so a tap never reads ahead
    float fastAmount = 0.33f;
    float slowAmount = 0.51f;

private:

    /** The six voices' phases, stepped exactly as fastmath::SineOscillator steps one (the
        phase of juce::dsp::Oscillator, its frequency glided linearly over 50 ms), but side
        by side in lanes: while no frequency glides every voice adds a fixed step, and the
        six recurrences then run as a couple of vector operations a sample instead of six
        chains of compares and branches. */
    struct VoiceBank
    {
        static constexpr int numLanes = 8;   // six voices and two idle lanes, two full vectors

        std::array<juce::SmoothedValue<float>, numVoices> frequencies;
        alignas (16) std::array<float, numLanes> phases {};
        alignas (16) std::array<float, numLanes> offsets {};
        float sampleRate = 48000.0f;

        VoiceBank();
        void prepare (double rate) noexcept;
        void reset() noexcept;

        /** Writes each voice's generator argument for numSamples samples into its row. */
        void fillArguments (float* const* rows, int numSamples) noexcept;
    };

    void updateBaseDelay() noexcept;

    VoiceBank voices;
    juce::OwnedArray<RingDelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>, juce::DummyCriticalSection> delayLines;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depthSmoother { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> baseDelaySmoother { 0.84f };
    // The dry/wet blend of juce::dsp::DryWetMixer with a linear rule and no latency (the same
    // gains, ramps and arithmetic), worked into the loop that reads the taps so the block is
    // not copied aside and gone over three more times.
    DryWetGains blendGains { DryWetGains::Rule::linear };
    juce::AudioBuffer<float> gainBuffer;   // the two gains a sample while they ramp, and a channel's wet signal
    juce::AudioBuffer<float> delayBuffer;
    // The first three rows of delayBuffer held within the lines and split into whole samples
    // and fractions for reading (the fourth row is the first again).
    std::vector<int> wholeDelays;
    juce::AudioBuffer<float> fractionBuffer;
    int writtenLength = 0;   // samples of delayBuffer's rows the last block wrote
    juce::AudioBuffer<float> voiceBuffer;   // a row of sines a voice for the block
    double sampleRate = 48000.0;
    float sampleRateFloat = 48000.0f;
};
