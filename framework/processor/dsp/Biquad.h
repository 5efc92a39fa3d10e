#pragma once

#include "framework/processor/dsp/Lanes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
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

    /** Takes the five normalised coefficients b0, b1, b2, a1, a2 in that order (as
        juce::IIRCoefficients::coefficients and juce::dsp::IIR::Coefficients hold them), in
        every lane; the state stays. */
    void setCoefficients (const float* normalised) noexcept
    {
        b0 = Value (normalised[0]);
        b1 = Value (normalised[1]);
        b2 = Value (normalised[2]);
        a1 = Value (normalised[3]);
        a2 = Value (normalised[4]);
    }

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

    /** Runs a left and a right cascade over their channels in place. They run from local
        copies, so the stores to the samples cannot alias their coefficients and states, and
        the two channels' recursions overlap in one loop. */
    static VK_LANES_INLINE void processStereo (BiquadCascade& leftCascade, BiquadCascade& rightCascade,
                                               Value* left, Value* right, int numSamples) noexcept
    {
        auto l = leftCascade, r = rightCascade;
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = l.process (left[i]);
            right[i] = r.process (right[i]);
        }
        leftCascade = l;
        rightCascade = r;
    }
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
        // The coefficients and states in locals, so they stay in registers over the run.
        Registers r { b0, b1, b2, a1, a2, s1, s2 };
        Value previous {};
        if (numSamples >= latency)
        {
            // The first steps fill the pipeline and the last ones drain it: there a section
            // with no frame to take keeps its state, the mask of sections that take one known
            // beforehand.
            constexpr auto sequence = std::make_index_sequence<(size_t) latency>();
            fill (r, previous, frames, output, sequence);
            for (int i = latency; i < numSamples; ++i)
                step<false> (r, previous, frames, i, true, LaneMask<float, width> {}, output);
            drain (r, previous, frames, numSamples, output, sequence);
        }
        else
        {
            for (int i = 0; i < numSamples + latency; ++i)
                step<true> (r, previous, frames, i, i < numSamples, takingAt (i, numSamples), output);
        }
        s1 = r.s1;
        s2 = r.s2;
    }

    static constexpr int outputLane (int channel) noexcept { return numChannels * (numSections - 1) + channel; }

    Value b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, s1 {}, s2 {};

private:
    struct Registers
    {
        Value b0, b1, b2, a1, a2, s1, s2;
    };

    // A frame moves as one unit (a float or, for two channels, the two floats' bits as one
    // double), so bringing it in and shifting the sections along are plain moves.
    static_assert (numChannels == 1 || numChannels == 2);
    using Unit = std::conditional_t<numChannels == 1, float, double>;
    static constexpr int unitsPerValue = width / numChannels;
    using Units = Lanes<Unit, unitsPerValue>;

    template <size_t... unit>
    VK_LANES_INLINE static Value shiftedIn (Value previous, Unit frame, std::index_sequence<unit...>) noexcept
    {
        // Unit 0 takes the new frame, each other unit the section before's last output.
        const Units from ((typename Units::Native) previous.v);
        return (typename Value::Native) shuffle<(unit == 0 ? unitsPerValue : (int) unit - 1)...> (from, Units (frame)).v;
    }

    /** The lanes of sections first .. last. */
    template <int first, int last, size_t... lane>
    VK_LANES_INLINE static LaneMask<float, width> sectionLanes (std::index_sequence<lane...>) noexcept
    {
        return LaneMask<float, width>::of (((int) lane < usedLanes && (int) lane / numChannels >= first
                                            && (int) lane / numChannels <= last)...);
    }

    /** The lanes whose section has a frame at step i: section k takes frame i - k when it
        exists (for calls shorter than the pipeline). */
    VK_LANES_INLINE static LaneMask<float, width> takingAt (int i, int numSamples) noexcept
    {
        LaneMask<float, width> taking {};
        for (int lane = 0; lane < usedLanes; ++lane)
            taking.bits[lane] = i >= lane / numChannels && i - lane / numChannels < numSamples ? -1 : 0;
        return taking;
    }

    /** Step t of the first `latency`: sections up to t have a frame. */
    template <typename Output, size_t... t>
    VK_LANES_INLINE static void fill (Registers& r, Value& previous, const float* frames, Output& output, std::index_sequence<t...>) noexcept
    {
        constexpr auto lanes = std::make_index_sequence<(size_t) width>();
        (step<true> (r, previous, frames, (int) t, true, sectionLanes<0, (int) t> (lanes), output), ...);
    }

    /** Step numSamples + t of the last `latency`: sections from t + 1 on have a frame. */
    template <typename Output, size_t... t>
    VK_LANES_INLINE static void drain (Registers& r, Value& previous, const float* frames, int numSamples, Output& output, std::index_sequence<t...>) noexcept
    {
        constexpr auto lanes = std::make_index_sequence<(size_t) width>();
        (step<true> (r, previous, frames, numSamples + (int) t, false, sectionLanes<(int) t + 1, numSections - 1> (lanes), output), ...);
    }

    template <bool masked, typename Output>
    VK_LANES_INLINE static void step (Registers& r, Value& previous, const float* frames, int i, bool haveFrame,
                                      LaneMask<float, width> taking, Output& output) noexcept
    {
        Unit frame {};
        if (haveFrame)
            std::memcpy (&frame, frames + (size_t) (numChannels * i), sizeof (frame));
        const auto input = shiftedIn (previous, frame, std::make_index_sequence<(size_t) unitsPerValue>());

        const auto y = (r.b0 * input) + r.s1;
        const auto nextS1 = (r.b1 * input) - (r.a1 * y) + r.s2;
        const auto nextS2 = (r.b2 * input) - (r.a2 * y);

        if constexpr (masked)
        {
            r.s1 = select (taking, nextS1, r.s1);
            r.s2 = select (taking, nextS2, r.s2);
        }
        else
        {
            r.s1 = nextS1;
            r.s2 = nextS2;
        }

        if (i >= latency)
            output (i - latency, y);

        previous = y;
    }
};
} // namespace vkdsp
