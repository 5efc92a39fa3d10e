#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "framework/processor/dsp/Biquad.h"

#include <array>
#include <vector>

// Weighted loudness over 2-second windows. Twenty windows run with starts 1.9 s apart, so once
// all of them run a new reading arrives every 0.1 s. The reading is the linear RMS of the
// weighted signal, smoothed from window to window; silent blocks freeze it.
class LoudnessMeter
{
public:
    static constexpr int numWindows = 20;

    LoudnessMeter() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void processBlock (const juce::dsp::AudioBlock<float>& block);

    /** Measures a block in two halves: takeIn() keeps a copy of it (so the block may change
        afterwards) and finish() weights and counts that copy. processBlock() is the two in a
        row; finishTogether() finishes two meters at once with the same results as finishing
        each alone, their weighting filters side by side, which hides more of each
        recursion's latency than one meter's two channels can. */
    void takeIn (const juce::dsp::AudioBlock<float>& block);
    void finish();
    static void finishTogether (LoudnessMeter& first, LoudnessMeter& second);

    double sampleRate = 20000.0;
    int staggerSamples = 38000;
    int windowSamples = 40000;
    float lastWindowLoudness = -120.0f;
    float loudness = -120.0f;

    const std::array<int, numWindows>& getWindowCounters() const noexcept { return windowCounters; }

private:
    // A channel's weighting, the low cut and then the shelf, with the arithmetic of JUCE's
    // IIRFilter (same normalised coefficients, same order of operations, states snapped at
    // ±1e-8 after each block), kept as plain data so that the channels run side by side.
    using Filter = vkdsp::BiquadSection<float>;
    using Weighting = vkdsp::BiquadCascade<float, 2>;

    Weighting weightingOf (int channel) const noexcept;
    void keepWeighting (int channel, const Weighting& weighting) noexcept;

    void weightOwnRows() noexcept;
    void countWindows() noexcept;
    static void countWindowsTogether (LoudnessMeter& first, LoudnessMeter& second) noexcept;
    int stretchFrom (int i, int n) const noexcept;
    float sumOfSquares (int i, int stretch) const noexcept;
    void advanceWindows (float stretchSum, int stretch) noexcept;

    juce::AudioBuffer<float> workBuffer;
    int pendingSamples = 0;     // samples takeIn() left for finish(), none after silence
    int pendingChannels = 0;
    // One low-cut (37.5 Hz high-pass) and one high-shelf (+4 dB above 1.5 kHz) filter per
    // channel; they run as one cascade, but each keeps its own coefficients and state.
    std::vector<Filter> highPassFilters;
    std::vector<Filter> shelfFilters;
    // Each window's sum is the running total of squares now minus the total when it started:
    // that gives every window the same sums as adding each sample to each active window, at
    // the cost of one addition per sample instead of twenty.
    double runningSum = 0.0;
    std::array<double, numWindows> sumAtWindowStart {};
    std::array<int, numWindows> windowCounters {};
    int numChannels = 0;

    JUCE_DECLARE_NON_COPYABLE (LoudnessMeter)
};
