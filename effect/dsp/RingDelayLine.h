#pragma once

#include <juce_dsp/juce_dsp.h>

#include <type_traits>
#include <vector>

/** A delay line that reads exactly as juce::dsp::DelayLine does with no or linear
    interpolation (same push/pop order, same clamping, same read positions and same
    interpolation arithmetic), but keeps its ring a power of two long so every wrap is a
    mask instead of an integer division, and is defined here so the per-sample calls inline.

    The reverb elements call it several times per sample from deep inside their loops,
    where those divisions and calls were most of their cost.
*/
template <typename SampleType, typename InterpolationType>
class RingDelayLine
{
    static_assert (std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::None>
                       || std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::Linear>,
                   "only whole-sample and linear reads are provided");

public:
    RingDelayLine() : RingDelayLine (0) {}
    explicit RingDelayLine (int maximumDelayInSamples)    { setMaximumDelayInSamples (maximumDelayInSamples); }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        numChannels = (size_t) spec.numChannels;
        allocate();
    }

    /** May allocate: call it only while preparing. Clears the line. */
    void setMaximumDelayInSamples (int maximumDelayInSamples)
    {
        totalSize = std::max (4, maximumDelayInSamples + 1);
        allocate();
    }

    int getMaximumDelayInSamples() const noexcept   { return totalSize - 1; }

    void setDelay (SampleType newDelayInSamples) noexcept
    {
        delay = juce::jlimit ((SampleType) 0, (SampleType) getMaximumDelayInSamples(), newDelayInSamples);
        // Truncation is the floor here, the delay being held at zero or above, and it does
        // not cost the long floor sequence of a target without a rounding instruction.
        delayInt = static_cast<int> (delay);
        delayFrac = delay - (SampleType) delayInt;
    }

    SampleType getDelay() const noexcept            { return delay; }
    /** The delay as setDelay() splits it for reading. */
    int getWholeDelay() const noexcept              { return delayInt; }
    SampleType getFractionalDelay() const noexcept  { return delayFrac; }

    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), SampleType (0));
        std::fill (writePos.begin(), writePos.end(), 0);
        std::fill (readPos.begin(), readPos.end(), 0);
    }

    void pushSample (int channel, SampleType sample) noexcept
    {
        auto& position = writePos[(size_t) channel];
        buffer[(size_t) channel * ringSize + (size_t) position] = sample;
        position = (position - 1) & mask;
    }

    SampleType popSample (int channel, SampleType delayInSamples = -1, bool updateReadPointer = true) noexcept
    {
        if (delayInSamples >= 0)
            setDelay (delayInSamples);

        auto& position = readPos[(size_t) channel];
        const auto* ring = buffer.data() + (size_t) channel * ringSize;
        const auto index1 = (position + delayInt) & mask;
        SampleType result;

        if constexpr (std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::None>)
        {
            result = ring[index1];
        }
        else
        {
            // The delay never exceeds the logical length, so the second point is the same
            // older sample the logical ring would hold whenever its weight is not zero.
            const auto value1 = ring[index1];
            const auto value2 = ring[(index1 + 1) & mask];
            result = value1 + delayFrac * (value2 - value1);
        }

        if (updateReadPointer)
            position = (position - 1) & mask;

        return result;
    }

    /** Reads as popSample() does for a whole delay already within 0..getMaximumDelayInSamples(),
        without making it the line's delay: for fixed taps whose positions are worked out
        once rather than every sample. */
    SampleType popWholeSample (int channel, int delayInSamples, bool updateReadPointer = true) noexcept
    {
        auto& position = readPos[(size_t) channel];
        const auto result = buffer[(size_t) channel * ringSize + (size_t) ((position + delayInSamples) & mask)];

        if (updateReadPointer)
            position = (position - 1) & mask;

        return result;
    }

    /** One channel's ring and positions, copied out so a block loop keeps them in registers:
        through the line itself every store into the ring forces the positions and the ring's
        address to be loaded again. push() and pop() do what pushSample() and popSample() do
        for a delay split into its whole and fractional parts as setDelay() splits it. */
    struct Cursor
    {
        SampleType* ring;
        int mask, write, read;

        void push (SampleType sample) noexcept
        {
            ring[write] = sample;
            write = (write - 1) & mask;
        }

        SampleType pop (int whole, SampleType fraction) noexcept
        {
            const auto result = readAt (ring, mask, read, whole, fraction);
            read = (read - 1) & mask;
            return result;
        }

        /** What popWholeSample() reads for a whole delay, without moving on. */
        SampleType peekWhole (int whole) const noexcept    { return ring[(read + whole) & mask]; }

        /** popWholeSample() with its read moving on. */
        SampleType popWhole (int whole) noexcept
        {
            const auto result = peekWhole (whole);
            read = (read - 1) & mask;
            return result;
        }
    };

    /** What a cursor's pop() reads from `ring` when its read position is `position`.

        Rings that are always pushed and read together, one sample each a step (two lines fed
        the same signal, or the channels of one line), stay at one shared position whose
        write and read parts are equal. A loop over them can step that one position, write
        each ring at it and read through here, and hand it back as both parts of every
        cursor: fewer positions to step than a cursor's write and read a ring. */
    static SampleType readAt (const SampleType* ring, int mask, int position, int whole, SampleType fraction) noexcept
    {
        // The masked sums have the same bits signed or unsigned; unsigned, they index the
        // ring without being widened with their sign first.
        const auto ringMask = (juce::uint32) mask;
        const auto index1 = ((juce::uint32) position + (juce::uint32) whole) & ringMask;

        if constexpr (std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::None>)
        {
            juce::ignoreUnused (fraction);
            return ring[index1];
        }
        else
        {
            const auto value1 = ring[index1];
            const auto value2 = ring[(index1 + 1) & ringMask];
            return value1 + fraction * (value2 - value1);
        }
    }

    Cursor getCursor (int channel) noexcept
    {
        return { buffer.data() + (size_t) channel * ringSize, mask,
                 writePos[(size_t) channel], readPos[(size_t) channel] };
    }

    /** Takes back the positions a cursor from getCursor() has moved on. */
    void setCursor (int channel, const Cursor& cursor) noexcept
    {
        writePos[(size_t) channel] = cursor.write;
        readPos[(size_t) channel] = cursor.read;
    }

private:
    void allocate()
    {
        ringSize = (size_t) juce::nextPowerOfTwo (totalSize);
        mask = (int) ringSize - 1;
        buffer.assign (numChannels * ringSize, SampleType (0));
        writePos.assign (numChannels, 0);
        readPos.assign (numChannels, 0);
    }

    std::vector<SampleType> buffer;
    std::vector<int> writePos, readPos;
    size_t numChannels = 0, ringSize = 4;
    int totalSize = 4, mask = 3;
    SampleType delay = 0, delayFrac = 0;
    int delayInt = 0;
};
