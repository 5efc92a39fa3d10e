/*
 * Checks a loudness meter that reads over two-second windows. The tests cover window and stagger
 * sizes derived from the rate, the staggered times at which the reading changes, the frequency
 * weighting, the freeze on silence, reset and re-preparation, and meters finished in pairs through
 * takeIn and finishTogether. SineFeeder drives most of them: it feeds a continuous stereo sine in
 * fixed blocks and logs each change of the reading with the sample count at which it was seen. A
 * change is only visible at a block end, so expected times carry a tolerance of one block.
 */
#include "framework/processor/LoudnessMeter.h"

#include <gtest/gtest.h>

namespace
{
// Casts block size and channel count to the spec's unsigned fields; the defaults match
// SineFeeder's 480-sample stereo blocks.
juce::dsp::ProcessSpec spec (double rate, int block = 480, int channels = 2) { return { rate, (juce::uint32) block, (juce::uint32) channels }; }

// Feeds a steady sine and returns the times (in samples) at which the reading changed.
struct SineFeeder
{
    LoudnessMeter& meter;
    double rate;
    int block;
    // Members are initialised in declaration order, so `block` is already set when this
    // initializer reads it, even under aggregate initialisation such as `{ meter, rate, 480 }`.
    juce::AudioBuffer<float> buffer { 2, block };
    // phase and samplesFed persist across feed calls, so the sine stays continuous and logged
    // times count from the first sample ever fed.
    double phase = 0.0;
    long long samplesFed = 0;

    std::vector<std::pair<long long, float>> feed (double seconds, float amplitude = 0.5f, double frequency = 1000.0)
    {
        std::vector<std::pair<long long, float>> readings;
        // 6.05 s at 48 kHz rounds to 290400 samples, which is 605 blocks of 480.
        const auto total = (long long) std::llround (seconds * rate);
        auto previous = meter.loudness;

        for (long long done = 0; done < total; done += block)
        {
            // The final block is cut to what remains, so a duration that is not a whole number of
            // blocks is still fed exactly.
            const auto n = (int) std::min<long long> (block, total - done);
            for (int i = 0; i < n; ++i)
            {
                const auto v = amplitude * (float) std::sin (phase);
                phase += juce::MathConstants<double>::twoPi * frequency / rate;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            // Wraps only the first n samples of both channels, so a short final block reaches the
            // meter as a shorter block, not a padded one.
            juce::dsp::AudioBlock<float> b (buffer.getArrayOfWritePointers(), 2, 0, (size_t) n);
            meter.processBlock (b);
            samplesFed += n;
            // Only changes are logged; a completed window that left the reading unchanged would
            // add no entry.
            if (meter.loudness != previous)
            {
                readings.emplace_back (samplesFed, meter.loudness);
                previous = meter.loudness;
            }
        }
        return readings;
    }
};
} // namespace

// The window is 2 s of samples and the stagger 1.9 s, so 44.1 kHz gives 88200 and 83790. Window
// k's counter starts at −k·stagger, which delays its first completion by k staggers.
TEST (LoudnessMeter, WindowAndStaggerSizesFollowTheRate)
{
    struct Case { double rate; int window; int stagger; };
    const Case cases[] = { { 48000.0, 96000, 91200 }, { 44100.0, 88200, 83790 }, { 96000.0, 192000, 182400 } };

    for (const auto& c : cases)
    {
        LoudnessMeter meter;
        meter.prepare (spec (c.rate));
        EXPECT_EQ (meter.windowSamples, c.window) << c.rate;
        EXPECT_EQ (meter.staggerSamples, c.stagger) << c.rate;
        EXPECT_EQ (meter.loudness, 0.0f);
        EXPECT_EQ (meter.lastWindowLoudness, 0.0f);
        for (int k = 0; k < LoudnessMeter::numWindows; ++k)
            EXPECT_EQ (meter.getWindowCounters()[(size_t) k], -k * c.stagger);
    }
}

TEST (LoudnessMeter, SteadySignalReadsAtStaggeredTimesAndConverges)
{
    const double rate = 48000.0;
    LoudnessMeter meter;
    meter.prepare (spec (rate));
    SineFeeder feeder { meter, rate, 480 };

    const auto readings = feeder.feed (6.05);
    // At least six changes must have been seen by 6.05 s, the last expected at 6.0 s.
    ASSERT_GE (readings.size(), 6u);

    // Each window completes after its stagger plus 2 s: 2.0, 3.9, 4.0, 5.8, 5.9, 6.0 s.
    const double expectedSeconds[] = { 2.0, 3.9, 4.0, 5.8, 5.9, 6.0 };
    // The one-block tolerance covers seeing a change only at the end of the 480-sample block in
    // which it happened.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR ((double) readings[i].first / rate, expectedSeconds[i], 480.0 / rate) << i;

    // Every completed window of a steady signal has the same RMS; the reading approaches it.
    const auto rms = meter.lastWindowLoudness;
    EXPECT_GT (rms, 0.1f);
    // The fractions fit a reading that closes three quarters of its gap to each completed window's
    // RMS: 0 becomes 0.75, then 0.75 + 0.25·0.75 = 0.9375, then 0.9375 + 0.0625·0.75 = 0.984375.
    EXPECT_NEAR (readings[0].second, 0.75f * rms, 1.0e-3f * rms);
    EXPECT_NEAR (readings[1].second, 0.9375f * rms, 1.0e-3f * rms);
    EXPECT_NEAR (readings[2].second, 0.984375f * rms, 1.0e-3f * rms);
}

TEST (LoudnessMeter, WeightingCutsLowsAndLiftsHighs)
{
    const double rate = 48000.0;
    // A fresh meter fed 2.01 s passes the first window's 96000 samples just once, so
    // lastWindowLoudness holds a single window's weighted RMS.
    auto readingFor = [rate] (double frequency)
    {
        LoudnessMeter meter;
        meter.prepare (spec (rate));
        SineFeeder feeder { meter, rate, 480 };
        feeder.feed (2.01, 0.5f, frequency);
        return meter.lastWindowLoudness;
    };

    // A 0.5-amplitude sine has a plain RMS of 0.5/√2 ≈ 0.354; dividing by it isolates the
    // weighting's gain at each frequency.
    const auto unweighted = 0.5f / std::sqrt (2.0f);
    EXPECT_NEAR (readingFor (500.0) / unweighted, 1.0f, 0.05f);
    EXPECT_LT (readingFor (20.0) / unweighted, 0.5f);                     // below the 37.5 Hz low cut
    // 10^(4/20) ≈ 1.585 is the expected amplitude ratio.
    EXPECT_NEAR (readingFor (10000.0) / unweighted, std::pow (10.0f, 4.0f / 20.0f), 0.05f); // +4 dB shelf
}

TEST (LoudnessMeter, SilenceFreezesTheMeter)
{
    const double rate = 48000.0;
    LoudnessMeter meter;
    meter.prepare (spec (rate));
    SineFeeder feeder { meter, rate, 480 };
    // After one second, window 0 is halfway through and nothing has been read yet, so the snapshot
    // below catches counters mid-run.
    feeder.feed (1.0);

    const auto counters = meter.getWindowCounters();
    const auto loudness = meter.loudness;

    juce::AudioBuffer<float> silence (2, 480);
    silence.clear();
    // A lone 1e-13 sample checks that a block need not be exactly zero to count as silence.
    silence.setSample (0, 3, 1.0e-13f);
    // 400 blocks are four seconds, enough to complete windows had the counters moved.
    for (int i = 0; i < 400; ++i)
        meter.processBlock (juce::dsp::AudioBlock<float> (silence));

    EXPECT_EQ (meter.getWindowCounters(), counters);
    EXPECT_EQ (meter.loudness, loudness);

    // The window that was running continues where it stopped: one more second completes it.
    const auto readings = feeder.feed (1.0 + 0.011);
    // The extra 0.011 s is 528 samples, more than one block, so the completing block is fully fed
    // before the check.
    ASSERT_FALSE (readings.empty());
}

TEST (LoudnessMeter, ResetAndRepreparationRestartTheWindows)
{
    LoudnessMeter meter;
    meter.prepare (spec (48000.0));
    SineFeeder feeder { meter, 48000.0, 480 };
    // 2.5 s is past the first reading at 2.0 s, so reset has a nonzero reading to clear.
    feeder.feed (2.5);
    ASSERT_GT (meter.loudness, 0.0f);

    meter.reset();
    EXPECT_EQ (meter.loudness, 0.0f);
    // Counter 1 returns to −1.9 s at 48 kHz, so reset restores the stagger, not all zeros.
    EXPECT_EQ (meter.getWindowCounters()[1], -91200);

    // Re-preparing at 44.1 kHz with 256-sample mono blocks rebuilds every counter from the new
    // stagger, as counter 19 shows.
    meter.prepare (spec (44100.0, 256, 1));
    EXPECT_EQ (meter.windowSamples, 88200);
    EXPECT_EQ (meter.getWindowCounters()[19], -19 * 83790);

    // Designed for the new rate: a 500 Hz tone reads near its plain RMS at 44.1 kHz too.
    juce::AudioBuffer<float> mono (1, 256);
    double phase = 0.0;
    // The loop runs 346 blocks (88576 samples), carrying window 0 past its 88200-sample end.
    for (int done = 0; done < 88200 + 256; done += 256)
    {
        for (int i = 0; i < 256; ++i)
        {
            mono.setSample (0, i, 0.5f * (float) std::sin (phase));
            phase += juce::MathConstants<double>::twoPi * 500.0 / 44100.0;
        }
        meter.processBlock (juce::dsp::AudioBlock<float> (mono));
    }
    EXPECT_NEAR (meter.lastWindowLoudness / (0.5f / std::sqrt (2.0f)), 1.0f, 0.05f);
}

// Two meters finished together read exactly as each run alone, whether both blocks carry
// signal, one is silent, their lengths differ or a meter has one channel; the block a meter
// took in may change before it is finished.
TEST (LoudnessMeter, FinishingTwoMetersTogetherReadsAsEachAlone)
{
    struct Case { const char* name; int firstChannels, secondChannels, firstLength, secondLength; bool firstSilent, secondSilent; };
    const Case cases[] = {
        { "both stereo", 2, 2, 480, 480, false, false },
        { "first silent", 2, 2, 480, 480, true, false },
        { "second silent", 2, 2, 480, 480, false, true },
        { "lengths differ", 2, 2, 480, 301, false, false },
        { "a length not a multiple of four", 2, 2, 301, 301, false, false },
        { "a mono meter", 1, 2, 480, 480, false, false },
    };

    for (const auto& c : cases)
    {
        // Each slot pairs a meter fed through takeIn and finishTogether with a twin fed the same
        // block through processBlock.
        LoudnessMeter together[2], alone[2];
        const int channels[] = { c.firstChannels, c.secondChannels };
        const int lengths[] = { c.firstLength, c.secondLength };
        const bool silent[] = { c.firstSilent, c.secondSilent };
        for (int m = 0; m < 2; ++m)
        {
            together[m].prepare (spec (48000.0, 480, channels[m]));
            alone[m].prepare (spec (48000.0, 480, channels[m]));
        }

        juce::Random random (21);
        // 420 blocks of 480 samples are 4.2 s, past readings at 2.0, 3.9 and 4.0 s; a 301-sample
        // meter reaches about 2.63 s, past its first reading.
        juce::AudioBuffer<float> buffers[2] = { { c.firstChannels, 480 }, { c.secondChannels, 480 } };

        // Long enough for several window readings, the stretch between them crossing blocks.
        for (int b = 0; b < 420; ++b)
        {
            for (int m = 0; m < 2; ++m)
            {
                for (int ch = 0; ch < channels[m]; ++ch)
                    for (int i = 0; i < 480; ++i)
                        buffers[m].setSample (ch, i, silent[m] && b % 2 != 0 ? 0.0f : (float) (m + 1) * (random.nextFloat() - 0.5f));

                // The view may be shorter than the buffer, which is how 301-sample blocks are fed.
                juce::dsp::AudioBlock<float> block (buffers[m].getArrayOfWritePointers(), (size_t) channels[m], 0, (size_t) lengths[m]);
                alone[m].processBlock (block);
                together[m].takeIn (block);
                block.clear();   // the copy taken in is what counts
            }

            LoudnessMeter::finishTogether (together[0], together[1]);

            for (int m = 0; m < 2; ++m)
            {
                // Exact float equality: the paired path must reproduce processBlock bit for bit
                // after every block.
                ASSERT_EQ (together[m].loudness, alone[m].loudness) << c.name << ", meter " << m << ", block " << b;
                ASSERT_EQ (together[m].lastWindowLoudness, alone[m].lastWindowLoudness) << c.name << ", meter " << m << ", block " << b;
                ASSERT_EQ (together[m].getWindowCounters(), alone[m].getWindowCounters()) << c.name << ", meter " << m << ", block " << b;
            }
        }

        for (int m = 0; m < 2; ++m)
            EXPECT_GT (alone[m].loudness, 0.0f) << c.name << ": the readings compared must have moved";
    }
}
