/*
 * Small signal helpers shared by the reverb tests: energy as a sum of squares in double precision,
 * a check for finite samples, uniform noise in plus or minus an amplitude, and block-wise
 * processing of a whole buffer.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace reverbtest
{
inline double energy (const float* samples, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += (double) samples[i] * samples[i];
    return sum;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

/** Runs a whole buffer through a block-processing object in chunks of blockSize samples. */
template <typename Processor>
void processInBlocks (Processor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::dsp::AudioBlock<float> whole (buffer);
    // The final chunk is shorter when the buffer length is not a multiple of blockSize.
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, buffer.getNumSamples() - start);
        processor.process (whole.getSubBlock ((size_t) start, (size_t) length));
    }
}
} // namespace reverbtest
