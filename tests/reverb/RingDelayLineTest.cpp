/*
 * Compares RingDelayLine with juce::dsp::DelayLine and with itself, sample for sample, to show
 * that its fast paths read exactly what the per-sample calls read. The fast paths are whole-sample
 * reads, a cursor taken out, stepped and handed back, and a lockstep loop that writes the ring
 * arrays directly and reads through readAt(). Each comparison drives two lines through identical
 * pushes and delays drawn from equally seeded random sources. The comparisons use exact equality.
 * Afterwards it reads every delay from 0 to the maximum without moving the read pointer, so the
 * state handed back is checked, not just the samples read on the way.
 */
#include "effect/dsp/reverb/BasicDiffuseDelay.h"

#include <gtest/gtest.h>

namespace
{
/** Drives a RingDelayLine and a juce::dsp::DelayLine through the same pushes, moving
    delays (fractional, past the end, whole) and multi-tap reads, and expects the very
    same samples: the reverb blocks rely on the ring reading exactly as JUCE's line. */
template <typename Interpolation>
void expectSameAsJuce (int maximumDelay, int numChannels, juce::uint32 seed)
{
    // Both lines get the same spec, so their buffers and channel counts agree before any push.
    const juce::dsp::ProcessSpec spec { 24000.0, 64, (juce::uint32) numChannels };
    juce::dsp::DelayLine<float, Interpolation> reference (maximumDelay);
    RingDelayLine<float, Interpolation> ring (maximumDelay);
    reference.prepare (spec);
    ring.prepare (spec);
    ASSERT_EQ (ring.getMaximumDelayInSamples(), reference.getMaximumDelayInSamples());

    juce::Random random ((juce::int64) seed);
    // Reaching three samples past the maximum exercises how both lines treat delays beyond their
    // end.
    const auto reach = (float) maximumDelay + 3.0f;

    for (int n = 0; n < 4000; ++n)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto x = 2.0f * random.nextFloat() - 1.0f;
            reference.pushSample (ch, x);
            ring.pushSample (ch, x);

            // One to three taps per push; only the last tap passes true to move the read pointer,
            // as a multi-tap read in JUCE does.
            const auto taps = 1 + random.nextInt (3);
            for (int tap = 0; tap < taps; ++tap)
            {
                const auto last = tap == taps - 1;
                // Every fourth read keeps the delay set before, every third lands on a whole sample.
                auto delay = random.nextInt (4) == 0 ? -1.0f : random.nextFloat() * reach;
                if (delay >= 0.0f && random.nextInt (3) == 0)
                    delay = std::floor (delay);

                // A delay of -1 keeps the delay set by the previous read instead of setting a new
                // one.
                const auto expected = reference.popSample (ch, delay, last);
                const auto actual = ring.popSample (ch, delay, last);
                ASSERT_EQ (actual, expected) << "maximum " << maximumDelay << ", sample " << n << ", channel " << ch << ", tap " << tap;
                // The stored delay must match too, since later reads with -1 rely on it.
                ASSERT_EQ (ring.getDelay(), reference.getDelay());
            }
        }
    }
}

TEST (RingDelayLine, ReadsExactlyAsJuceDelayLine)
{
    // The maxima include 0 and sizes either side of powers of two, where the ring's masked
    // wrap-around could differ from JUCE's.
    for (int maximumDelay : { 0, 3, 4, 7, 64, 100, 511, 1000 })
    {
        for (int channels : { 1, 2 })
        {
            // Each interpolation type gets its own seed, so the two runs draw different sequences.
            expectSameAsJuce<juce::dsp::DelayLineInterpolationTypes::None> (maximumDelay, channels, (juce::uint32) maximumDelay + 1);
            expectSameAsJuce<juce::dsp::DelayLineInterpolationTypes::Linear> (maximumDelay, channels, (juce::uint32) maximumDelay + 2);
        }
    }
}

// popWholeSample() with an int delay must equal JUCE's popSample() at the same delay as a float,
// without interpolation.
TEST (RingDelayLine, WholeSampleReadsMatchReadsAtThatDelay)
{
    for (int maximumDelay : { 5, 300, 1024 })
    {
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> reference (maximumDelay);
        RingDelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> ring (maximumDelay);
        reference.prepare ({ 24000.0, 64, 1 });
        ring.prepare ({ 24000.0, 64, 1 });
        juce::Random random ((juce::int64) maximumDelay);

        for (int n = 0; n < 3000; ++n)
        {
            const auto x = 2.0f * random.nextFloat() - 1.0f;
            reference.pushSample (0, x);
            ring.pushSample (0, x);

            for (int tap = 0; tap < 3; ++tap)
            {
                // Delays run from 0 up to and including the maximum.
                const auto delay = random.nextInt (maximumDelay + 1);
                ASSERT_EQ (ring.popWholeSample (0, delay, tap == 2), reference.popSample (0, (float) delay, tap == 2))
                    << "maximum " << maximumDelay << ", sample " << n << ", delay " << delay;
            }
        }
    }
}

/** A cursor stepped through a block, then handed back, must leave the line where the
    per-sample calls would, and read the same samples on the way. */
template <typename Interpolation>
void expectCursorSameAsCalls (int maximumDelay, juce::uint32 seed)
{
    const juce::dsp::ProcessSpec spec { 24000.0, 64, 2 };
    RingDelayLine<float, Interpolation> calls (maximumDelay), cursors (maximumDelay);
    calls.prepare (spec);
    cursors.prepare (spec);
    juce::Random random ((juce::int64) seed);
    // The reach stops at the maximum here, since cursor pops take a whole part and a fraction
    // directly.
    const auto reach = (float) maximumDelay;

    for (int block = 0; block < 40; ++block)
    {
        // Blocks of 1 to 100 samples, so cursors are handed back at uneven positions.
        const auto length = 1 + random.nextInt (100);
        for (int ch = 0; ch < 2; ++ch)
        {
            auto cursor = cursors.getCursor (ch);
            // A separate seed per block and channel; replay copies the generator, so the
            // per-sample side and the cursor side draw identical values.
            juce::Random blockRandom ((juce::int64) (seed + (juce::uint32) (block * 2 + ch)));
            auto replay = blockRandom;

            for (int n = 0; n < length; ++n)
            {
                const auto x = 2.0f * blockRandom.nextFloat() - 1.0f;
                const auto delay = blockRandom.nextFloat() * reach;
                calls.pushSample (ch, x);
                // The per-sample side sets the delay and then pops with the default arguments,
                // which move the read position.
                calls.setDelay (delay);
                const auto expected = calls.popSample (ch);

                const auto y = 2.0f * replay.nextFloat() - 1.0f;
                const auto d = replay.nextFloat() * reach;
                cursor.push (y);
                // The cast truncates toward zero; for d = 3.7 the cursor gets 3 and a fraction of
                // about 0.7.
                const auto whole = static_cast<int> (d);
                ASSERT_EQ (cursor.pop (whole, d - (float) whole), expected)
                    << "maximum " << maximumDelay << ", block " << block << ", sample " << n;
            }

            // Handing the cursor back is what lets the per-sample calls below carry on from where
            // the cursor left the line.
            cursors.setCursor (ch, cursor);
        }

        // Back on the per-sample calls, both lines must read alike at every position.
        for (int ch = 0; ch < 2; ++ch)
            for (int d = 0; d <= maximumDelay; ++d)
                ASSERT_EQ (cursors.popSample (ch, (float) d, false), calls.popSample (ch, (float) d, false));
    }
}

TEST (RingDelayLine, CursorStepsAsThePerSampleCalls)
{
    for (int maximumDelay : { 3, 64, 700 })
    {
        expectCursorSameAsCalls<juce::dsp::DelayLineInterpolationTypes::None> (maximumDelay, (juce::uint32) maximumDelay + 5);
        expectCursorSameAsCalls<juce::dsp::DelayLineInterpolationTypes::Linear> (maximumDelay, (juce::uint32) maximumDelay + 6);
    }
}

/** Channels pushed and read together sit at one position: a loop that steps only that
    position, writes each ring at it and reads through readAt() must read what the per-sample
    calls read, and hand the line back where they leave it. */
TEST (RingDelayLine, ChannelsInLockstepReadAsThePerSampleCalls)
{
    using Line = RingDelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    for (int maximumDelay : { 3, 64, 700 })
    {
        Line calls (maximumDelay), lockstep (maximumDelay);
        calls.prepare ({ 24000.0, 64, 2 });
        lockstep.prepare ({ 24000.0, 64, 2 });
        juce::Random random ((juce::int64) maximumDelay);
        const auto reach = (float) maximumDelay;

        for (int block = 0; block < 40; ++block)
        {
            // Both channels were last pushed together, so their cursors must share one write
            // position.
            auto left = lockstep.getCursor (0), right = lockstep.getCursor (1);
            ASSERT_EQ (left.write, right.write);
            auto position = left.write;
            const auto length = 1 + random.nextInt (100);

            for (int n = 0; n < length; ++n)
            {
                const auto x = 2.0f * random.nextFloat() - 1.0f;
                const auto delay = random.nextFloat() * reach;
                const auto whole = static_cast<int> (delay);
                const auto fraction = delay - (float) whole;

                calls.setDelay (delay);
                calls.pushSample (0, x);
                calls.pushSample (1, -x);
                // The loop writes the sample straight into each ring at the shared position
                // instead of pushing.
                left.ring[position] = x;
                right.ring[position] = -x;
                ASSERT_EQ (Line::readAt (left.ring, left.mask, position, whole, fraction), calls.popSample (0))
                    << "maximum " << maximumDelay << ", block " << block << ", sample " << n;
                ASSERT_EQ (Line::readAt (right.ring, right.mask, position, whole, fraction), calls.popSample (1));
                // The position steps down by one and wraps through the mask; with a mask of 63,
                // position 0 goes to 63.
                position = (position - 1) & left.mask;
            }

            // Both the write and read positions are set to where the loop stopped, matching what
            // the per-sample calls leave.
            left.write = left.read = right.write = right.read = position;
            lockstep.setCursor (0, left);
            lockstep.setCursor (1, right);

            for (int ch = 0; ch < 2; ++ch)
                for (int d = 0; d <= maximumDelay; ++d)
                    ASSERT_EQ (lockstep.popSample (ch, (float) d, false), calls.popSample (ch, (float) d, false));
        }
    }
}

// After eight pushes of 1.0, raising the maximum to 16 must leave every delay from 0 to 16 reading
// zero.
TEST (RingDelayLine, NewMaximumClearsTheLine)
{
    RingDelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line (8);
    line.prepare ({ 24000.0, 64, 1 });
    for (int n = 0; n < 8; ++n)
        line.pushSample (0, 1.0f);

    line.setMaximumDelayInSamples (16);
    EXPECT_EQ (line.getMaximumDelayInSamples(), 16);
    for (int d = 0; d <= 16; ++d)
        EXPECT_EQ (line.popSample (0, (float) d, false), 0.0f) << d;
}
} // namespace
