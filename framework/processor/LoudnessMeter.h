#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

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

    double sampleRate = 20000.0;
    int staggerSamples = 38000;
    int windowSamples = 40000;
    float lastWindowLoudness = -120.0f;
    float loudness = -120.0f;

    const std::array<int, numWindows>& getWindowCounters() const noexcept { return windowCounters; }

private:
    juce::AudioBuffer<float> workBuffer;
    juce::OwnedArray<juce::SingleThreadedIIRFilter, juce::DummyCriticalSection> highPassFilters;
    juce::OwnedArray<juce::SingleThreadedIIRFilter, juce::DummyCriticalSection> shelfFilters;
    // Each window's sum is the running total of squares now minus the total when it started:
    // that gives every window the same sums as adding each sample to each active window, at
    // the cost of one addition per sample instead of twenty.
    double runningSum = 0.0;
    std::array<double, numWindows> sumAtWindowStart {};
    std::array<int, numWindows> windowCounters {};
    int numChannels = 0;

    JUCE_DECLARE_NON_COPYABLE (LoudnessMeter)
};
