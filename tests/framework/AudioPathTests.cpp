#include "TestEffect.h"
#include "common/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// A deterministic test signal: a sum of incommensurate sines.
float signalAt (int i)
{
    return 0.3f * (float) std::sin (0.013 * i) + 0.2f * (float) std::sin (0.0731 * i + 1.0);
}

// Feeds `total` samples of signalAt through processBlock (or processBlockBypassed) in blocks
// and returns the output of channel `channel`.
std::vector<float> render (OrvanEffectProcessor& p, int total, bool bypassed = false, int channels = 2, int channel = 0)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += block)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, signalAt (start + i));
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            out.push_back (buffer.getSample (channel, i));
    }
    return out;
}

// Largest difference between out[i] and the input delayed by `delay`, from `from` on.
float maxErrorAgainstDelayedInput (const std::vector<float>& out, int delay, int from, float gain = 1.0f)
{
    float err = 0.0f;
    for (int i = from; i < (int) out.size(); ++i)
        err = juce::jmax (err, std::abs (out[(size_t) i] - gain * (i - delay >= 0 ? signalAt (i - delay) : 0.0f)));
    return err;
}

class AudioPath : public ::testing::Test
{
protected:
    void SetUp() override { vktest::clearFactoryPresets(); }

    // Settles the mixer's and gains' ramps after parameter changes.
    static constexpr int settle = 48000 / 2;
};
} // namespace

TEST_F (AudioPath, DryPathStaysTimeAlignedAtEveryOversamplingChoice)
{
    struct Case { int index; bool linearPhase; };
    const Case cases[] = { { 0, false }, { 1, false }, { 2, false }, { 3, false }, { 1, true }, { 3, true } };

    int previousLatency = -1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + (c.linearPhase ? " linear" : " iir"));
        TestEffect p;
        p.wetGain = 0.0f;
        p.oversamplingIndex = c.index;
        p.linearPhaseOversampling = c.linearPhase;
        p.prepareToPlay (rate, block);
        setRawParameter (p, "mix", 0.0f);

        const auto latency = p.getLatencySamples();
        EXPECT_EQ (latency, p.getOversamplerLatency());
        EXPECT_EQ (p.oversamplingFactor, 1 << c.index);
        if (! c.linearPhase)
        {
            // More stages never report less latency; any oversampling reports some.
            EXPECT_GE (latency, previousLatency);
            EXPECT_EQ (latency > 0, c.index > 0);
            previousLatency = latency;
        }

        const auto out = render (p, settle + 4096);
        EXPECT_LT (maxErrorAgainstDelayedInput (out, latency, settle), 1.0e-5f);
    }
}

TEST_F (AudioPath, MixSelectsProcessedOrDelayedDry)
{
    struct Case { float mix; float expectedGain; };
    // The effect halves the signal; at index 0 the wet path has no latency.
    const Case cases[] = { { 100.0f, 0.5f }, { 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        TestEffect p;
        p.wetGain = 0.5f;
        p.prepareToPlay (rate, block);
        setRawParameter (p, "mix", c.mix);
        const auto out = render (p, settle + 2048);
        EXPECT_LT (maxErrorAgainstDelayedInput (out, 0, settle, c.expectedGain), 1.0e-5f) << c.mix;
    }
}

TEST_F (AudioPath, MasterOffPassesDryDelayedWithoutGain)
{
    TestEffect p;
    p.wetGain = 0.0f;
    p.oversamplingIndex = 2;
    p.prepareToPlay (rate, block);
    setRawParameter (p, "mix", 100.0f);
    setRawParameter (p, "mainIn", -20.0f);
    setRawParameter (p, "mainOut", 6.0f);
    setRawParameter (p, "mainOn", 0.0f);

    const auto out = render (p, settle + 4096);
    EXPECT_LT (maxErrorAgainstDelayedInput (out, p.getLatencySamples(), settle), 1.0e-5f);
    EXPECT_GT (p.processCalls, 0); // the effect keeps running
    EXPECT_GT (p.inputPeakLeft.load(), 0.0f);
}

TEST_F (AudioPath, GainsApplyInDecibels)
{
    TestEffect p;
    p.prepareToPlay (rate, block);
    setRawParameter (p, "mix", 100.0f);
    setRawParameter (p, "mainIn", -6.0f);
    setRawParameter (p, "mainOut", -96.0f);
    render (p, settle);
    EXPECT_NEAR (p.inputPeakLeft.load() / 0.5f, std::pow (10.0f, -0.3f), 0.02f);
    // -96 dB is the minimum of the range, not silence.
    const auto out = render (p, 2048);
    float peak = 0.0f;
    for (auto v : out)
        peak = juce::jmax (peak, std::abs (v));
    EXPECT_GT (peak, 0.0f);
    EXPECT_NEAR (peak / p.inputPeakLeft.load() / std::pow (10.0f, -96.0f / 20.0f), 1.0f, 0.15f);
}

TEST_F (AudioPath, BypassDelaysByTheSameLatencyWithoutGain)
{
    TestEffect p;
    p.oversamplingIndex = 3;
    p.prepareToPlay (rate, block);
    setRawParameter (p, "mainIn", -20.0f);
    render (p, 4096);

    const auto latency = p.getLatencySamples();
    ASSERT_GT (latency, 0);
    const auto out = render (p, 8192, true);
    // The bypass line was fed by the blocks before, so it continues without a gap.
    float err = 0.0f;
    for (int i = 0; i < (int) out.size(); ++i)
        err = juce::jmax (err, std::abs (out[(size_t) i] - signalAt (i - latency + (i < latency ? 4096 : 0))));
    EXPECT_LT (err, 1.0e-6f);
}

// Puts the processor on the given main buses, prepares it and turns the mix fully wet.
bool prepareWetOnly (TestEffect& p, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    if (! p.setBusesLayout (layout))
        return false;
    p.prepareToPlay (rate, block);
    setRawParameter (p, "mix", 100.0f);
    return true;
}

TEST_F (AudioPath, MonoAndStereoLayouts)
{
    using Set = juce::AudioChannelSet;

    // Mono in, stereo out: both outputs carry the processed mono input.
    {
        TestEffect p;
        ASSERT_TRUE (prepareWetOnly (p, Set::mono(), Set::stereo()));

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int i = 0; i < block; ++i)
        {
            buffer.setSample (0, i, signalAt (i));
            buffer.setSample (1, i, 99.0f); // stale data in the output-only channel
        }
        p.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << i;
        EXPECT_NEAR (buffer.getSample (0, block - 1), signalAt (block - 1), 1.0e-6f);
    }

    // Mono out: the mean of the two processed channels.
    {
        TestEffect p;
        ASSERT_TRUE (prepareWetOnly (p, Set::mono(), Set::mono()));
        p.onProcess = [] (juce::dsp::AudioBlock<float>& b) { b.getSingleChannelBlock (1).multiplyBy (0.0f); };

        const auto out = render (p, settle + block, false, 1);
        for (int i = settle; i < settle + block; ++i)
            ASSERT_NEAR (out[(size_t) i], 0.5f * signalAt (i), 1.0e-6f) << i;
    }
}

TEST_F (AudioPath, EmptyBlockTakesTheFlagsAndTouchesNothing)
{
    TestEffect p;
    p.prepareToPlay (rate, block);
    setRawParameter (p, "size", 70.0f);
    setRawParameter (p, "mix", 30.0f);
    ASSERT_TRUE (p.effectListener.changed.load());

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);

    EXPECT_FALSE (p.effectListener.changed.load());
    EXPECT_FALSE (p.frameworkListener.changed.load());
    EXPECT_EQ (p.updateCalls, 1);
    EXPECT_FLOAT_EQ (p.getMixProportion(), 0.3f);
    EXPECT_EQ (p.processCalls, 0);
}

TEST_F (AudioPath, BlocksAreSilentWhileTheLockIsHeld)
{
    TestEffect p;
    p.prepareToPlay (rate, block);
    setRawParameter (p, "mix", 0.0f);

    // The effect's preparation runs with the lock held: a block processed then must be silent
    // and must leave the pending flags for the next block.
    float peakDuringRebuild = -1.0f;
    bool flagStillRaised = false;
    p.onPrepare = [&]
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, block);
        p.processBlock (buffer, midi);
        peakDuringRebuild = buffer.getMagnitude (0, block);
        flagStillRaised = p.frameworkListener.changed.load();
    };

    p.oversamplingIndex = 1;
    p.updateOversampler();
    EXPECT_EQ (peakDuringRebuild, 0.0f);
    EXPECT_TRUE (flagStillRaised);
}

TEST_F (AudioPath, NonFiniteInputDoesNotLatch)
{
    TestEffect p;
    p.oversamplingIndex = 2; // recursive filters in the path
    p.prepareToPlay (rate, block);
    setRawParameter (p, "mix", 50.0f);
    render (p, 4096);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };
    for (int i = 0; i < block; ++i)
    {
        buffer.setSample (0, i, poison[i % 3]);
        buffer.setSample (1, i, i % 7 == 0 ? poison[0] : 0.1f);
    }
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));

    p.processBlockBypassed (buffer, midi);
    for (int i = 0; i < block; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));

    const auto out = render (p, 8192);
    for (auto v : out)
        ASSERT_TRUE (std::isfinite (v));
    // Back to normal: the last samples track the signal again.
    EXPECT_GT (std::abs (out.back()) + std::abs (out[out.size() - 100]), 0.0f);
    EXPECT_TRUE (std::isfinite (p.loudnessDifference.load()));
}

TEST_F (AudioPath, OversizedBlocksAreProcessedInPreparedPieces)
{
    TestEffect p;
    p.prepareToPlay (rate, 64);
    setRawParameter (p, "mix", 100.0f);
    p.wetGain = 0.5f;
    render (p, settle); // in 256-sample blocks: four pieces each

    EXPECT_EQ (p.lastBlockSamples, 64);
    const auto out = render (p, 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR (out[(size_t) i], 0.5f * signalAt (i), 1.0e-5f);
}

TEST_F (AudioPath, LoudnessDifferenceFollowsOutputGainAndResets)
{
    TestEffect p;
    p.prepareToPlay (rate, block);
    setRawParameter (p, "mainOut", -6.0f);
    render (p, (int) (0.2 * rate));
    p.loudnessResetRequested = true; // measure after the gain ramp
    render (p, (int) (2.1 * rate));
    EXPECT_NEAR (p.loudnessDifference.load(), -6.0f, 0.1f);

    p.loudnessResetRequested = true;
    render (p, block);
    EXPECT_EQ (p.loudnessDifference.load(), 0.0f);
    EXPECT_EQ (p.getInputLoudnessMeter().loudness, 0.0f);
}
