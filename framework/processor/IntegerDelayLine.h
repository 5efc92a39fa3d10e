#pragma once

#include <algorithm>
#include <array>
#include <vector>

/** A two-channel delay of a whole number of samples, run a block at a time.

    The host-rate dry paths (the bypass line and the dry signal the mixer meets the wet one
    with) only ever need a delay of whole samples, at most a few hundred. A ring whose size is
    a power of two serves them with a mask instead of a modulo, inline, for a few cycles a
    sample: the library's delay line costs a call and a division per sample and channel.

    The ring keeps its history when the delay changes, so a longer delay reads the input
    from before the change, as the library's line does. Output = input delayed by getDelay()
    samples; a delay of 0 passes the input straight through.
*/
class IntegerDelayLine
{
public:
    static constexpr int numChannels = 2;

    explicit IntegerDelayLine (int maximumDelaySamples)
        : maximumDelay (std::max (0, maximumDelaySamples))
    {
        int size = 1;
        while (size < maximumDelay + 1)
            size *= 2;
        mask = size - 1;
        for (auto& ring : rings)
            ring.assign ((size_t) size, 0.0f);
    }

    /** Clears the history; the delay is kept. */
    void reset() noexcept
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);
        writePosition = 0;
    }

    /** Clamped to 0..the maximum given at construction. */
    void setDelay (int samples) noexcept { delay = std::clamp (samples, 0, maximumDelay); }
    int getDelay() const noexcept { return delay; }
    int getMaximumDelay() const noexcept { return maximumDelay; }

    /** Takes n samples of each channel in and writes the delayed samples to outputs, which
        may be the inputs themselves, or nowhere when outputs is null (the line only listens). */
    void process (const float* const* inputs, float* const* outputs, int n) noexcept
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* ring = rings[(size_t) ch].data();
            const float* input = inputs[ch];
            int position = writePosition;

            if (outputs == nullptr)
            {
                for (int i = 0; i < n; ++i, position = (position + 1) & mask)
                    ring[position] = input[i];
            }
            else
            {
                float* output = outputs[ch];
                for (int i = 0; i < n; ++i, position = (position + 1) & mask)
                {
                    ring[position] = input[i];
                    output[i] = ring[(position - delay) & mask];
                }
            }
        }

        writePosition = (writePosition + n) & mask;
    }

private:
    int maximumDelay = 0;
    int mask = 0;
    int delay = 0;
    int writePosition = 0;
    std::array<std::vector<float>, numChannels> rings;
};
