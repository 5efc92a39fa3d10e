#pragma once

#include "effect/dsp/DryWetGains.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <initializer_list>
#include <vector>

namespace diffusion
{
/** One diffusion step: eight channels, each delayed by a different share of the step's
    length, then mixed by an orthogonal 8 x 8 Hadamard matrix and some polarities flipped.
    Because the mix is orthogonal the step keeps the energy, it only smears it in time. */
class DiffusionStep
{
public:
    static constexpr int numChannels = 8;

    DiffusionStep() = default;
    DiffusionStep (double halfLengthMs, std::initializer_list<int> flippedChannels);

    void prepare (const juce::dsp::ProcessSpec& spec);
    /** Clears the rings. */
    void reset() noexcept;

    /** Processes the first eight channels of the block in place.

        Channels from liveChannels on are taken as silent, as they must have been in every
        block since prepare(): their rings are neither written nor read (they hold nothing
        but zeros), and the block's rows for them are not read, only written. */
    void process (juce::dsp::AudioBlock<float>& block, int liveChannels = numChannels) noexcept;

    /** Scaled Sylvester Hadamard mix of one frame, by three butterfly stages. */
    static void mixFrame (std::array<float, numChannels>& frame) noexcept;

    int getChannelDelay (int channel) const noexcept       { return channelDelays[(size_t) channel]; }
    bool isFlipped (int channel) const noexcept            { return flipPolarity[(size_t) channel]; }
    double getHalfLengthMs() const noexcept                { return halfLengthMs; }

private:
    /** Whole-sample delay of one channel, run a block at a time: the block goes into a ring
        that holds the channel's delay plus one block, and the block's worth that lies
        `delay` samples behind it comes back out. */
    struct ChannelRing
    {
        std::vector<float> samples;
        int delay = 0;
        int writeIndex = 0;

        void prepare (int delayInSamples, int maximumBlockSize);
        void process (float* block, int numSamples) noexcept;

        /** Takes the block in as process() does but leaves it untouched, and returns where
            its delayed counterpart can be read: straight from the ring when that run does not
            wrap, else gathered into `spare`. */
        const float* pushAndLocate (const float* block, int numSamples, float* spare) noexcept;

        /** Writes the block in and returns where its delayed counterpart starts. */
        int push (const float* block, int numSamples) noexcept;
        void copyRun (int readIndex, float* destination, int numSamples) const noexcept;
    };

    void processChunk (float* const* channels, int numSamples, int liveChannels) noexcept;

    double halfLengthMs = 50.0;
    std::array<int, numChannels> channelDelays { 1, 1, 1, 1, 1, 1, 1, 1 };
    std::array<bool, numChannels> flipPolarity {};
    // The Hadamard scale a channel, negative where its polarity flips: what processChunk() mixes with.
    std::array<float, numChannels> gains { 0.35355338f, 0.35355338f, 0.35355338f, 0.35355338f,
                                           0.35355338f, 0.35355338f, 0.35355338f, 0.35355338f };
    std::array<ChannelRing, numChannels> rings;
    std::vector<float> spareRows;   // a row a channel for delayed runs that wrap
    std::vector<float> silentRow;   // zeros, the delayed run of a channel that is always silent
    int maximumChunk = 0;
};

/** The whole diffuser: spreads the stereo signal over eight channels, runs six steps whose
    lengths halve from one to the next, and folds two channels back into stereo. */
class DiffuserHalfLengths
{
public:
    static constexpr int numSteps = 6;

    DiffuserHalfLengths();

    void prepare (const juce::dsp::ProcessSpec& spec);
    /** Clears every step and lands the blend on its setting. */
    void reset() noexcept;
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    void setWetMix (float proportion) noexcept;

    const DiffusionStep& getStep (int index) const noexcept  { return steps[(size_t) index]; }
    float getWetMix() const noexcept                         { return wetMix; }

private:
    std::array<DiffusionStep, numSteps> steps;
    float wetMix = 1.0f;
    juce::AudioBuffer<float> channelBuffer;
    // The dry/wet blend of juce::dsp::DryWetMixer with its sin6dB rule and no latency (the
    // same gains, ramps and arithmetic), applied as the wet signal is written back, while the
    // block still holds the dry one, instead of copying the dry block aside first.
    DryWetGains blendGains { DryWetGains::Rule::sin6dB };
    double sampleRate = 48000.0;
};
} // namespace diffusion
