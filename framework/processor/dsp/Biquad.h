#pragma once

#include "framework/processor/dsp/Lanes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace vkdsp
{
/** One biquad in transposed direct form II, the arithmetic of juce::IIRFilter and
    juce::dsp::IIR::Filter (coefficients normalised by a0, the same order of operations), for
    a float or lanes of floats: lanes run independent channels side by side. */
template <typename Value>
struct BiquadSection
{
    Value b0 { 1.0f }, b1 {}, b2 {}, a1 {}, a2 {};
    Value s1 {}, s2 {};

    VK_LANES_INLINE Value process (Value x) noexcept
    {
        const auto y = (b0 * x) + s1;
        s1 = (b1 * x) - (a1 * y) + s2;
        s2 = (b2 * x) - (a2 * y);
        return y;
    }

    void reset() noexcept              { s1 = s2 = Value {}; }
    void snapToZero() noexcept         { s1 = vkdsp::snapToZero (s1); s2 = vkdsp::snapToZero (s2); }
};

/** Sections run one after the other on the same lanes. */
template <typename Value, size_t numSections>
struct BiquadCascade
{
    std::array<BiquadSection<Value>, numSections> sections;

    VK_LANES_INLINE Value process (Value x) noexcept
    {
        for (auto& section : sections)
            x = section.process (x);
        return x;
    }

    void reset() noexcept              { for (auto& s : sections) s.reset(); }
    void snapToZero() noexcept         { for (auto& s : sections) s.snapToZero(); }
};

/** A cascade of biquads for a few channels with every section in lanes of one register
    (lane numChannels * section + channel): at step i the first section takes sample i while
    the second takes the first's output for sample i - 1, and so on, so the sections cost one
    chain of vector operations and overlap in time instead of waiting on one another. Every
    lane does the arithmetic of BiquadSection, so the samples are those of running the
    sections one after the other. Unused lanes hold zeros throughout. */
template <int numSections, int numChannels>
class PipelinedBiquadCascade
{
public:
    static constexpr int usedLanes = numSections * numChannels;
    static constexpr int width = usedLanes <= 2 ? 2 : usedLanes <= 4 ? 4 : usedLanes <= 8 ? 8 : 16;
    static constexpr int latency = numSections - 1;
    using Value = Lanes<float, width>;

    /** The section's coefficients for one channel: b0, b1, b2, a1, a2 (normalised). */
    void setCoefficients (int section, int channel, const float* coefficients) noexcept
    {
        const auto lane = numChannels * section + channel;
        b0.set (lane, coefficients[0]);
        b1.set (lane, coefficients[1]);
        b2.set (lane, coefficients[2]);
        a1.set (lane, coefficients[3]);
        a2.set (lane, coefficients[4]);
    }

    void reset() noexcept                  { s1 = s2 = Value {}; }
    void snapToZero() noexcept             { s1 = vkdsp::snapToZero (s1); s2 = vkdsp::snapToZero (s2); }

    /** A channel's states, all sections, to keep aside and put back. */
    struct ChannelStates
    {
        std::array<float, (size_t) numSections> s1, s2;
    };

    ChannelStates getStates (int channel) const noexcept
    {
        ChannelStates states;
        for (int k = 0; k < numSections; ++k)
        {
            states.s1[(size_t) k] = s1[numChannels * k + channel];
            states.s2[(size_t) k] = s2[numChannels * k + channel];
        }
        return states;
    }

    void setStates (int channel, const ChannelStates& states) noexcept
    {
        for (int k = 0; k < numSections; ++k)
        {
            s1.set (numChannels * k + channel, states.s1[(size_t) k]);
            s2.set (numChannels * k + channel, states.s2[(size_t) k]);
        }
    }

    /** Runs numSamples frames, interleaved numChannels floats a frame, from `frames`; output
        (i, y) receives frame i's result in lanes outputLane (channel) of y. The output of
        frame i is handed over after frame i + latency is read, so output may write frames
        in place. */
    template <typename Output>
    VK_LANES_INLINE void process (const float* frames, int numSamples, Output&& output) noexcept
    {
        auto r = *this;
        Value previous {};
        const auto steps = numSamples + latency;
        int i = 0;
        for (; i < std::min (latency, steps); ++i)
            r.template step<true> (previous, frames, i, numSamples, output);
        for (; i < numSamples; ++i)
            r.template step<false> (previous, frames, i, numSamples, output);
        for (; i < steps; ++i)
            r.template step<true> (previous, frames, i, numSamples, output);
        s1 = r.s1;
        s2 = r.s2;
    }

    static constexpr int outputLane (int channel) noexcept { return numChannels * (numSections - 1) + channel; }

    Value b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, s1 {}, s2 {};

private:
    template <size_t... lane>
    VK_LANES_INLINE static Value shiftedIn (Value previous, Value frame, std::index_sequence<lane...>) noexcept
    {
        // Lanes below numChannels take the new frame, the others the section before's output.
        return shuffle<(lane < (size_t) numChannels ? width + (int) lane : (int) lane - numChannels)...> (previous, frame);
    }

    template <size_t... lane>
    VK_LANES_INLINE static LaneMask<float, width> takingAt (int i, int numSamples, std::index_sequence<lane...>) noexcept
    {
        // Section k has a frame at step i when frame i - k exists.
        return LaneMask<float, width>::of (((int) lane < usedLanes && i >= (int) lane / numChannels
                                            && i - (int) lane / numChannels < numSamples)...);
    }

    template <bool atEdge, typename Output>
    VK_LANES_INLINE void step (Value& previous, const float* frames, int i, int numSamples, Output& output) noexcept
    {
        typename Value::Native raw {};
        if (! atEdge || i < numSamples)
            std::memcpy (&raw, frames + (size_t) (numChannels * i), sizeof (float) * numChannels);
        const auto input = shiftedIn (previous, Value (raw), std::make_index_sequence<(size_t) width>());

        const auto y = (b0 * input) + s1;
        const auto nextS1 = (b1 * input) - (a1 * y) + s2;
        const auto nextS2 = (b2 * input) - (a2 * y);

        if constexpr (atEdge)
        {
            const auto taking = takingAt (i, numSamples, std::make_index_sequence<(size_t) width>());
            s1 = select (taking, nextS1, s1);
            s2 = select (taking, nextS2, s2);
        }
        else
        {
            s1 = nextS1;
            s2 = nextS2;
        }

        if (! atEdge || i >= latency)
            output (i - latency, y);

        previous = y;
    }
};
} // namespace vkdsp
