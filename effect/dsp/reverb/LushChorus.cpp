#include "effect/dsp/reverb/LushChorus.h"
#include "framework/processor/AvxClones.h"
#include "framework/processor/dsp/Sine.h"

#include <array>
#include <cmath>


namespace
{
constexpr auto twoPi = juce::MathConstants<float>::twoPi;
constexpr auto pi = juce::MathConstants<float>::pi;
}

LushChorus::VoiceBank::VoiceBank()
{
    for (auto& frequency : frequencies)
        frequency.setCurrentAndTargetValue (440.0f);

    for (int i = 0; i < numVoices; ++i)
    {
        const int k = i % 3;
        offsets[(size_t) i] = (float) (k - 1) * 3.1415927f * 0.333f;
    }
}

void LushChorus::VoiceBank::prepare (double rate) noexcept
{
    sampleRate = (float) rate;
    reset();
}

void LushChorus::VoiceBank::reset() noexcept
{
    phases.fill (0.0f);
    if (sampleRate > 0)
        for (auto& frequency : frequencies)
            frequency.reset (sampleRate, 0.05);
}

VK_AVX_CLONES
void LushChorus::VoiceBank::fillArguments (float* const* rows, int numSamples) noexcept
{
    bool steady = true;
    alignas (16) std::array<float, numLanes> steps {};
    for (size_t v = 0; v < (size_t) numVoices; ++v)
    {
        steps[v] = twoPi * frequencies[v].getTargetValue() / sampleRate;
        // A step of a whole cycle or more, or NaN, needs the wrap loop of the general path.
        steady = steady && ! frequencies[v].isSmoothing() && steps[v] < twoPi;
    }

    if (steady)
    {
        // The phase never reaches a second cycle in one step, so one conditional subtraction
        // wraps it as the general path's loop would. All eight lanes step at once; four
        // samples' arguments are turned from lanes into rows a block of four at a time.
        using Octet = vkdsp::Lanes<float, numLanes>;
        const auto step = Octet::load (steps.data());
        const auto offset = Octet::load (offsets.data());
        auto phase = Octet::load (phases.data());
        const auto nextArguments = [&] { return vkdsp::advancePhase (phase, step) + offset; };

        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto a0 = nextArguments(), a1 = nextArguments(), a2 = nextArguments(), a3 = nextArguments();

            auto low0 = vkdsp::shuffle<0, 1, 2, 3> (a0, a0), low1 = vkdsp::shuffle<0, 1, 2, 3> (a1, a1);
            auto low2 = vkdsp::shuffle<0, 1, 2, 3> (a2, a2), low3 = vkdsp::shuffle<0, 1, 2, 3> (a3, a3);
            vkdsp::transpose (low0, low1, low2, low3);
            low0.store (rows[0] + i);
            low1.store (rows[1] + i);
            low2.store (rows[2] + i);
            low3.store (rows[3] + i);

            // Of the high lanes only voices 4 and 5 have rows.
            const auto pairs01 = vkdsp::shuffle<4, 12, 5, 13> (a0, a1);
            const auto pairs23 = vkdsp::shuffle<4, 12, 5, 13> (a2, a3);
            vkdsp::shuffle<0, 1, 4, 5> (pairs01, pairs23).store (rows[4] + i);
            vkdsp::shuffle<2, 3, 6, 7> (pairs01, pairs23).store (rows[5] + i);
        }

        for (; i < numSamples; ++i)
        {
            const auto argument = nextArguments();
            for (size_t v = 0; v < (size_t) numVoices; ++v)
                rows[v][i] = argument[(int) v];
        }

        phase.store (phases.data());
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (size_t v = 0; v < (size_t) numVoices; ++v)
        {
            const auto step = frequencies[v].isSmoothing() ? twoPi * frequencies[v].getNextValue() / sampleRate
                                                           : twoPi * frequencies[v].getTargetValue() / sampleRate;
            const auto last = phases[v];
            auto next = last + step;
            while (next >= twoPi)
                next -= twoPi;
            phases[v] = next;
            rows[v][i] = (last - pi) + offsets[v];
        }
    }
}

LushChorus::LushChorus()
{
    // The voices, smoothers and blend start from the default settings.
    update();
}

void LushChorus::update() noexcept
{
    setFastRate (fastRate);
    setSlowRate (slowRate);
    setDepth (depthMs);
    updateBaseDelay();
    setWetMix (wetMix);
}

namespace
{
// Where the processor has them, four-double vectors evaluate the sines twice as many at a
// time; the additions and products are the same correctly rounded ones either way (no fused
// multiply-add is allowed in), so every sine comes out the same bit for bit.
VK_AVX_CLONES
void sinesInPlace (float* row, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        row[i] = fastmath::SineOscillator::sineOf (row[i]);
}
} // namespace

void LushChorus::setFastRate (float hz) noexcept
{
    fastRate = hz;
    for (size_t v = 0; v < 3; ++v)
        voices.frequencies[v].setTargetValue (hz);
}

void LushChorus::setSlowRate (float hz) noexcept
{
    slowRate = hz;
    for (size_t v = 3; v < (size_t) numVoices; ++v)
        voices.frequencies[v].setTargetValue (hz);
}

void LushChorus::setDepth (float ms) noexcept
{
    depthMs = ms;
    depthSmoother.setTargetValue (ms);
}

void LushChorus::setWetMix (float proportion) noexcept
{
    wetMix = proportion;
    blendGains.setWetProportion (proportion);
}

void LushChorus::setBaseDelay (float ms) noexcept       { baseDelayMs = ms;       updateBaseDelay(); }
void LushChorus::setFastAmount (float amount) noexcept  { fastAmount = amount;    updateBaseDelay(); }
void LushChorus::setSlowAmount (float amount) noexcept  { slowAmount = amount;    updateBaseDelay(); }

void LushChorus::updateBaseDelay() noexcept
{
    // Raised to at least the full swing, so a tap never reads ahead of its line.
    baseDelaySmoother.setTargetValue (std::max (baseDelayMs, fastAmount + slowAmount));
}

void LushChorus::reset() noexcept
{
    blendGains.reset (sampleRate);
    voices.reset();
    for (auto* line : delayLines)
        line->reset();
    depthSmoother.setCurrentAndTargetValue (depthSmoother.getTargetValue());
    baseDelaySmoother.setCurrentAndTargetValue (baseDelaySmoother.getTargetValue());
    delayBuffer.clear();
    writtenLength = 0;
}

void LushChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    sampleRateFloat = (float) spec.sampleRate;

    const auto maxDelay = (int) std::ceil (spec.sampleRate * 120.0 / 1000.0);
    const juce::dsp::ProcessSpec monoSpec { spec.sampleRate, spec.maximumBlockSize, 1 };

    delayLines.clear();
    for (int i = 0; i < numLines; ++i)
        delayLines.add (new RingDelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> (maxDelay))->prepare (monoSpec);

    voices.prepare (spec.sampleRate);

    delayBuffer.setSize (numLines, (int) spec.maximumBlockSize);
    delayBuffer.clear();
    writtenLength = 0;
    voiceBuffer.setSize (numVoices, (int) spec.maximumBlockSize);
    gainBuffer.setSize (3, (int) spec.maximumBlockSize);
    fractionBuffer.setSize (numLines - 1, (int) spec.maximumBlockSize);
    wholeDelays.assign ((size_t) (numLines - 1) * spec.maximumBlockSize, 0);

    // Settings made before preparing take effect at once, as a fresh setting does after a reset.
    update();
    blendGains.reset (spec.sampleRate);
    voices.reset();
    for (auto* line : delayLines)
        line->reset();

    const auto rampSteps = (int) std::floor (0.05 * spec.sampleRate);
    depthSmoother.reset (rampSteps);
    baseDelaySmoother.reset (rampSteps);
}

VK_AVX_CLONES
void LushChorus::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (delayLines.size() < numLines)
        return;

    const auto numSamples = std::min ((int) block.getNumSamples(), delayBuffer.getNumSamples());
    if (numSamples == 0)
        return;

    block = block.getSubBlock (0, (size_t) numSamples);

    // Every row is written over the block's length below, so only what an earlier, longer
    // block left beyond it needs clearing to leave the rows as a full clear would.
    if (writtenLength > numSamples)
        delayBuffer.clear (numSamples, writtenLength - numSamples);
    writtenLength = numSamples;

    const auto perMs = sampleRateFloat * 0.001f;
    std::array<float*, numLines> delays {};
    for (size_t line = 0; line < (size_t) numLines; ++line)
        delays[line] = delayBuffer.getWritePointer ((int) line);

    std::array<float*, numVoices> sines {};
    for (size_t v = 0; v < (size_t) numVoices; ++v)
        sines[v] = voiceBuffer.getWritePointer ((int) v);

    voices.fillArguments (sines.data(), numSamples);

    for (auto* row : sines)
        sinesInPlace (row, numSamples);

    // Products in the order (slow * amount * depth) + (fast * amount * depth) + base.
    const auto fastAmountNow = fastAmount, slowAmountNow = slowAmount;
    const auto tapDelay = [perMs, fastAmountNow, slowAmountNow] (float fast, float slow, float base, float depth)
    {
        return std::max (1.0f, (slow * slowAmountNow * depth + fast * fastAmountNow * depth + base) * perMs);
    };

    if (baseDelaySmoother.isSmoothing() || depthSmoother.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto base = baseDelaySmoother.getNextValue();
            const auto depth = depthSmoother.getNextValue();

            for (size_t v = 0; v < 3; ++v)
                delays[v][i] = tapDelay (sines[v][i], sines[v + 3][i], base, depth);
        }
    }
    else
    {
        // Settled, the two smoothers give their targets every sample: one vectorised pass a tap.
        const auto base = baseDelaySmoother.getTargetValue();
        const auto depth = depthSmoother.getTargetValue();

        for (size_t v = 0; v < 3; ++v)
        {
            const auto* fast = sines[v];
            const auto* slow = sines[v + 3];
            auto* out = delays[v];
            for (int i = 0; i < numSamples; ++i)
                out[i] = tapDelay (fast[i], slow[i], base, depth);
        }
    }

    std::copy (delays[0], delays[0] + numSamples, delays[3]);

    // While a gain ramps it takes a step a sample, shared by every channel.
    const auto ramping = blendGains.isRamping();
    auto* dryGains = gainBuffer.getWritePointer (0);
    auto* wetGains = gainBuffer.getWritePointer (1);
    if (ramping)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            dryGains[i] = blendGains.nextDry();
            wetGains[i] = blendGains.nextWet();
        }
    }
    const auto dryLevel = blendGains.dryTarget();
    const auto wetLevel = blendGains.wetTarget();

    // Products of wet and dry first, then their sum, as the mixer forms them; the choice
    // between ramping and settled gains is made once a block, so each loop vectorises.
    const auto blendInto = [&] (float* samples, const float* wet)
    {
        if (ramping)
        {
            for (int i = 0; i < numSamples; ++i)
                samples[i] = wet[i] * wetGains[i] + samples[i] * dryGains[i];
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
                samples[i] = wet[i] * wetLevel + samples[i] * dryLevel;
        }
    };

    auto* wetRow = gainBuffer.getWritePointer (2);
    const auto numChannels = std::min ((int) block.getNumChannels(), 2);

    // Each delay is held within the line and split as the line's own setDelay() would, in a
    // pass of its own that vectorises, so the loop over the rings below only reads. The
    // lines are all one length, so a row splits alike for either line that reads it; the
    // fourth row repeats the first and takes the first's split.
    const auto longest = (float) delayLines.getUnchecked (0)->getMaximumDelayInSamples();
    std::array<const int*, numLines> wholes {};
    std::array<const float*, numLines> fractions {};
    for (size_t line = 0; line < (size_t) std::min (numLines - 1, 2 * numChannels); ++line)
    {
        jassert (delayLines.getUnchecked ((int) line)->getMaximumDelayInSamples() == (int) longest);
        auto* whole = wholeDelays.data() + line * (size_t) delayBuffer.getNumSamples();
        auto* fraction = fractionBuffer.getWritePointer ((int) line);
        const auto* delay = delays[line];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto held = juce::jlimit (0.0f, longest, delay[i]);
            whole[i] = static_cast<int> (held);
            fraction[i] = held - (float) whole[i];
        }
        wholes[line] = whole;
        fractions[line] = fraction;
    }
    wholes[3] = wholes[0];
    fractions[3] = fractions[0];

    for (int c = 0; c < numChannels; ++c)
    {
        auto& lineA = *delayLines.getUnchecked (2 * c);
        auto& lineB = *delayLines.getUnchecked (2 * c + 1);
        const auto* wholesA = wholes[(size_t) (2 * c)];
        const auto* wholesB = wholes[(size_t) (2 * c + 1)];
        const auto* fractionsA = fractions[(size_t) (2 * c)];
        const auto* fractionsB = fractions[(size_t) (2 * c + 1)];
        auto* samples = block.getChannelPointer ((size_t) c);

        // The two lines take the same sample every step, so they always sit at one shared
        // position: the loop steps that instead of a write and a read position a line.
        using Line = RingDelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
        auto cursorA = lineA.getCursor (0);
        auto cursorB = lineB.getCursor (0);
        jassert (cursorA.read == cursorA.write && cursorB.write == cursorA.write && cursorB.read == cursorA.write
                 && cursorB.mask == cursorA.mask);
        auto* const ringA = cursorA.ring;
        auto* const ringB = cursorB.ring;
        const auto mask = cursorA.mask;
        auto position = cursorA.write;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            ringA[position] = x;
            ringB[position] = x;
            wetRow[i] = Line::readAt (ringA, mask, position, wholesA[i], fractionsA[i])
                        + Line::readAt (ringB, mask, position, wholesB[i], fractionsB[i]);
            position = (position - 1) & mask;
        }

        // The lines take the last delays, so they end as if set each step.
        cursorA.write = cursorA.read = cursorB.write = cursorB.read = position;
        lineA.setCursor (0, cursorA);
        lineB.setCursor (0, cursorB);
        lineA.setDelay (delayBuffer.getSample (2 * c, numSamples - 1));
        lineB.setDelay (delayBuffer.getSample (2 * c + 1, numSamples - 1));

        blendInto (samples, wetRow);
    }

    // Channels past the second have no lines: their wet signal is the dry one.
    for (int c = numChannels; c < (int) block.getNumChannels(); ++c)
    {
        auto* samples = block.getChannelPointer ((size_t) c);
        std::copy (samples, samples + numSamples, wetRow);
        blendInto (samples, wetRow);
    }
}
