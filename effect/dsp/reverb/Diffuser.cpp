#include "effect/dsp/reverb/Diffuser.h"
#include "framework/processor/AvxClones.h"

#include <algorithm>
#include <cmath>

namespace diffusion
{
DiffusionStep::DiffusionStep (double lengthMs, std::initializer_list<int> flippedChannels)
    : halfLengthMs (lengthMs)
{
    for (auto channel : flippedChannels)
        flipPolarity[(size_t) channel] = true;

    constexpr float scale = 0.35355338f; // 1 / sqrt (8), with the flips folded in
    for (size_t c = 0; c < (size_t) numChannels; ++c)
        gains[c] = flipPolarity[c] ? -scale : scale;
}

void DiffusionStep::ChannelRing::prepare (int delayInSamples, int maximumBlockSize)
{
    delay = delayInSamples;
    writeIndex = 0;
    samples.assign (delay > 0 ? (size_t) (delay + maximumBlockSize) : 0u, 0.0f);
}

namespace
{
// The effect hands over short sub-blocks, so most runs are a few dozen samples. Written as
// a plain loop the copy is the compiler's to place: inline and vectorised where it sees fit,
// a library call elsewhere; that measured fewer instructions than std::copy's call each time.
forcedinline void copySamples (const float* __restrict source, float* __restrict destination, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        destination[i] = source[i];
}
} // namespace

// Inlined, with the callers below, into the step's own copy (AVX or not): reached as calls,
// their entries and exits cost about as much as the short copies themselves, and a clone of
// its own is reached through an indirect call.
forcedinline int DiffusionStep::ChannelRing::push (const float* block, int numSamples) noexcept
{
    const auto size = (int) samples.size();
    auto* ring = samples.data();

    // The whole block goes in first, so a delay shorter than the block reads its own input;
    // the wrapped second half is usually empty.
    const auto firstIn = std::min (numSamples, size - writeIndex);
    copySamples (block, ring + writeIndex, firstIn);
    if (firstIn < numSamples)
        copySamples (block + firstIn, ring, numSamples - firstIn);

    auto readIndex = writeIndex - delay;
    if (readIndex < 0)
        readIndex += size;

    writeIndex += numSamples;
    if (writeIndex >= size)
        writeIndex -= size;

    return readIndex;
}

void DiffusionStep::ChannelRing::copyRun (int readIndex, float* destination, int numSamples) const noexcept
{
    const auto* ring = samples.data();
    const auto firstOut = std::min (numSamples, (int) samples.size() - readIndex);
    std::copy (ring + readIndex, ring + readIndex + firstOut, destination);
    if (firstOut < numSamples)
        std::copy (ring, ring + (numSamples - firstOut), destination + firstOut);
}

forcedinline void DiffusionStep::ChannelRing::process (float* block, int numSamples) noexcept
{
    if (delay == 0)
        return;

    copyRun (push (block, numSamples), block, numSamples);
}

forcedinline const float* DiffusionStep::ChannelRing::pushAndLocate (const float* block, int numSamples, float* spare) noexcept
{
    if (delay == 0)
    {
        std::copy (block, block + numSamples, spare);
        return spare;
    }

    const auto readIndex = push (block, numSamples);
    if (readIndex + numSamples <= (int) samples.size())
        return samples.data() + readIndex;

    copyRun (readIndex, spare, numSamples);
    return spare;
}

void DiffusionStep::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto length = spec.sampleRate * halfLengthMs * 0.001;
    maximumChunk = std::max (1, (int) spec.maximumBlockSize);

    for (int i = 0; i < numChannels; ++i)
    {
        // Channel i lags by i/16 of the length, so the taps spread evenly over its first half.
        channelDelays[(size_t) i] = (int) std::nearbyint (i * 0.5 * length * 0.125);
        rings[(size_t) i].prepare (channelDelays[(size_t) i], maximumChunk);
    }

    spareRows.assign ((size_t) (numChannels * maximumChunk), 0.0f);
    silentRow.assign ((size_t) maximumChunk, 0.0f);
}

void DiffusionStep::reset() noexcept
{
    for (auto& ring : rings)
    {
        std::fill (ring.samples.begin(), ring.samples.end(), 0.0f);
        ring.writeIndex = 0;
    }
}

void DiffusionStep::mixFrame (std::array<float, numChannels>& x) noexcept
{
    for (int span = 1; span < numChannels; span *= 2)
    {
        for (int start = 0; start < numChannels; start += 2 * span)
        {
            for (int i = start; i < start + span; ++i)
            {
                const auto a = x[(size_t) i];
                const auto b = x[(size_t) (i + span)];
                x[(size_t) i] = a + b;
                x[(size_t) (i + span)] = a - b;
            }
        }
    }

    constexpr float scale = 0.35355338f; // 1 / sqrt (8) keeps the mix orthonormal
    for (auto& value : x)
        value *= scale;
}

namespace
{
// The same butterflies as DiffusionStep::mixFrame(), in the same order, run across a block
// so that they vectorise (restrict is honoured on parameters): a flip is folded into the
// channel's gain, which rounds exactly as negating the scaled value would. Where the
// processor has AVX the same operations run eight samples a vector, chosen at load time.
VK_AVX_CLONES
void mixChannels (float* __restrict x0,
                  const float* __restrict s1, const float* __restrict s2, const float* __restrict s3,
                  const float* __restrict s4, const float* __restrict s5, const float* __restrict s6,
                  const float* __restrict s7,
                  float* __restrict x1, float* __restrict x2, float* __restrict x3, float* __restrict x4,
                  float* __restrict x5, float* __restrict x6, float* __restrict x7,
                  const std::array<float, DiffusionStep::numChannels>& gains, int numSamples) noexcept
{
    const auto g0 = gains[0], g1 = gains[1], g2 = gains[2], g3 = gains[3];
    const auto g4 = gains[4], g5 = gains[5], g6 = gains[6], g7 = gains[7];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a0 = x0[i] + s1[i], a1 = x0[i] - s1[i];
        const auto a2 = s2[i] + s3[i], a3 = s2[i] - s3[i];
        const auto a4 = s4[i] + s5[i], a5 = s4[i] - s5[i];
        const auto a6 = s6[i] + s7[i], a7 = s6[i] - s7[i];

        const auto b0 = a0 + a2, b2 = a0 - a2;
        const auto b1 = a1 + a3, b3 = a1 - a3;
        const auto b4 = a4 + a6, b6 = a4 - a6;
        const auto b5 = a5 + a7, b7 = a5 - a7;

        x0[i] = (b0 + b4) * g0;
        x4[i] = (b0 - b4) * g4;
        x1[i] = (b1 + b5) * g1;
        x5[i] = (b1 - b5) * g5;
        x2[i] = (b2 + b6) * g2;
        x6[i] = (b2 - b6) * g6;
        x3[i] = (b3 + b7) * g3;
        x7[i] = (b3 - b7) * g7;
    }
}
} // namespace

VK_AVX_CLONES
void DiffusionStep::processChunk (float* const* channels, int numSamples, int liveChannels) noexcept
{
    // The first channel is delayed in place (its delay is normally none); the others are
    // mixed straight out of their rings into the block, which saves copying each delayed
    // run back into the block first.
    rings[0].process (channels[0], numSamples);

    std::array<const float*, numChannels> delayed {};
    for (size_t c = 1; c < (size_t) numChannels; ++c)
        delayed[c] = (int) c < liveChannels
                         ? rings[c].pushAndLocate (channels[c], numSamples, spareRows.data() + c * (size_t) maximumChunk)
                         : silentRow.data();

    mixChannels (channels[0], delayed[1], delayed[2], delayed[3], delayed[4], delayed[5], delayed[6], delayed[7],
                 channels[1], channels[2], channels[3], channels[4], channels[5], channels[6], channels[7],
                 gains, numSamples);
}

void DiffusionStep::process (juce::dsp::AudioBlock<float>& block, int liveChannels) noexcept
{
    if (maximumChunk == 0 || block.getNumChannels() < (size_t) numChannels)
        return;

    const auto numSamples = (int) block.getNumSamples();
    std::array<float*, numChannels> channels {};

    // The rings hold one block beyond their delay, so longer blocks go through in pieces.
    for (int offset = 0; offset < numSamples; offset += maximumChunk)
    {
        for (size_t c = 0; c < (size_t) numChannels; ++c)
            channels[c] = block.getChannelPointer (c) + offset;

        processChunk (channels.data(), std::min (maximumChunk, numSamples - offset), std::max (1, liveChannels));
    }
}

DiffuserHalfLengths::DiffuserHalfLengths()
    : steps { DiffusionStep (225.0, { 0, 2, 4, 6 }),
              DiffusionStep (112.5, { 0, 3, 6 }),
              DiffusionStep (56.25, { 0, 4 }),
              DiffusionStep (28.125, { 0, 5 }),
              DiffusionStep (14.0625, { 0, 6 }),
              DiffusionStep (7.03125, { 0, 7 }) }
{
    setWetMix (wetMix);
}

void DiffuserHalfLengths::setWetMix (float proportion) noexcept
{
    wetMix = proportion;
    blendGains.setWetProportion (proportion);
}

void DiffuserHalfLengths::prepare (const juce::dsp::ProcessSpec& spec)
{
    channelBuffer.clear();

    if (channelBuffer.getNumSamples() != (int) spec.maximumBlockSize || channelBuffer.getNumChannels() != DiffusionStep::numChannels)
    {
        channelBuffer.setSize (DiffusionStep::numChannels, (int) spec.maximumBlockSize);
        channelBuffer.clear();
    }

    for (auto& step : steps)
        step.prepare (spec);

    // A blend set before preparing takes effect at once.
    sampleRate = spec.sampleRate;
    blendGains.reset (spec.sampleRate);
}

void DiffuserHalfLengths::reset() noexcept
{
    for (auto& step : steps)
        step.reset();
    blendGains.reset (sampleRate);
}

void DiffuserHalfLengths::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = std::min ((int) block.getNumSamples(), channelBuffer.getNumSamples());
    const auto numChannels = std::min ((int) block.getNumChannels(), 2);

    if (numSamples == 0 || numChannels == 0)
        return;

    block = block.getSubBlock (0, (size_t) numSamples).getSubsetChannelBlock (0, (size_t) numChannels);

    // The first step reads only the first two rows: the input fills them (a mono input and
    // silence), the other six are always silent going in, so they are neither cleared nor
    // pushed through that step's rings, and the step writes all eight.
    constexpr int inputRows = 2;
    for (int ch = 0; ch < numChannels; ++ch)
        channelBuffer.copyFrom (ch, 0, block.getChannelPointer ((size_t) ch), numSamples);
    for (int ch = numChannels; ch < inputRows; ++ch)
        channelBuffer.clear (ch, 0, numSamples);

    auto work = juce::dsp::AudioBlock<float> (channelBuffer).getSubBlock (0, (size_t) numSamples);
    steps[0].process (work, inputRows);
    for (size_t s = 1; s < steps.size(); ++s)
        steps[s].process (work);

    // Two of the eight outputs, lifted back to the level of the two that went in, blended
    // with the dry block: products first, then their sum, as the mixer forms them.
    if (blendGains.isRamping())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto wet = blendGains.nextWet();
            const auto dry = blendGains.nextDry();
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto& out = block.getChannelPointer ((size_t) ch)[i];
                out = (channelBuffer.getSample (ch, i) * -2.0f) * wet + out * dry;
            }
        }
        return;
    }

    const auto wet = blendGains.wetTarget();
    const auto dry = blendGains.dryTarget();
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = block.getChannelPointer ((size_t) ch);
        const auto* in = channelBuffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            out[i] = (in[i] * -2.0f) * wet + out[i] * dry;
    }
}
} // namespace diffusion
