#include "TestEffect.h"
#include "common/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;

class PathPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vktest::clearFactoryPresets();
        p.setPlayHead (&playHead);
        p.prepareToPlay (rate, block);
        p.modPositionSync = false;
    }

    juce::Point<float> lastPad() const
    {
        return { p.modulationBuffer.getSample (0, block - 1), p.modulationBuffer.getSample (1, block - 1) };
    }

    // Runs blocks until `seconds` have passed.
    void play (double seconds) { runner.run ((int) std::ceil (seconds * rate / block)); }

    TestEffect p;
    TestPlayHead playHead;
    BlockRunner runner { p, block };

    // Four points; y is stored from the top, the pad counts from the bottom.
    const std::vector<juce::Point<float>> square { { 0.1f, 0.1f }, { 0.9f, 0.1f }, { 0.9f, 0.9f }, { 0.1f, 0.9f } };
};

juce::Point<float> onPad (juce::Point<float> pathPoint) { return { pathPoint.x, 1.0f - pathPoint.y }; }
} // namespace

TEST_F (PathPlayer, GeneratedPathHoldsPointsAndClosesLoopsUpToSixteen)
{
    struct Case { int size; bool loop; int expectedCount; bool closes; };
    const Case cases[] = { { 15, true, 16, true }, { 16, true, 16, false }, { 20, false, 16, false },
                           { 4, false, 4, false }, { 1, false, 1, false }, { 0, true, 0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.size) + (c.loop ? " loop" : ""));
        std::vector<juce::Point<float>> points;
        for (int i = 0; i < c.size; ++i)
            points.push_back ({ 0.03f * (float) i, 1.0f - 0.02f * (float) i });
        setPath (p, points, c.loop ? 3 : 0);

        EXPECT_TRUE (p.modPathChanged.load());
        EXPECT_EQ (p.getStagingPointCount(), c.expectedCount);
        if (c.expectedCount > 1)
        {
            EXPECT_EQ (p.getStagingPoint (0), points[0]);
            const auto last = p.getStagingPoint (c.expectedCount - 1);
            EXPECT_EQ (last == points[0], c.closes);
        }
        runner.run (1); // hand the path over
        EXPECT_FALSE (p.modPathChanged.load());
    }
}

TEST_F (PathPlayer, WithoutASegmentThePadStaysStatic)
{
    p.staticPadX = 0.25f;
    p.staticPadY = 0.75f;

    setPath (p, { { 0.9f, 0.9f } });
    runner.run (2);
    EXPECT_EQ (lastPad(), juce::Point<float> (0.25f, 0.75f));

    p.modData.removeAllProperties (nullptr); // no "size" at all
    p.generateModPath (false);
    runner.run (2);
    EXPECT_EQ (lastPad(), juce::Point<float> (0.25f, 0.75f));
    EXPECT_FLOAT_EQ (p.currentPadX.load(), 0.25f);
    EXPECT_FLOAT_EQ (p.currentPadY.load(), 0.75f);
}

TEST_F (PathPlayer, PhaseIncrementFollowsTempoAndRate)
{
    setRawParameter (p, "modRate", 0.0f); // "1/16" = a quarter beat
    setPath (p, square);
    runner.run (1);
    EXPECT_NEAR (p.getPhaseIncrement(), 1.0f / 6000.0f, 1.0e-9f);

    playHead.bpm = 60.0;
    runner.run (1);
    EXPECT_NEAR (p.getPhaseIncrement(), 1.0f / 12000.0f, 1.0e-9f);
    EXPECT_FLOAT_EQ (p.secondsPerBeat, 1.0f);

    // Each link, bounce: the halved increment gives one cycle per link each way.
    setPath (p, square, 2, 1);
    runner.run (1);
    EXPECT_NEAR (p.getPhaseIncrement(), 1.0f / 24000.0f, 1.0e-9f);
    EXPECT_FLOAT_EQ (p.getPhaseLength(), 3.0f);

    // Rate mode 2 walks link by link, but only mode 1 spans the links and halves the step.
    setPath (p, square, 2, 2);
    runner.run (1);
    EXPECT_NEAR (p.getPhaseIncrement(), 1.0f / 12000.0f, 1.0e-9f);
    EXPECT_FLOAT_EQ (p.getPhaseLength(), 1.0f);
}

TEST_F (PathPlayer, SongPositionSetsThePhaseWhenSynced)
{
    p.modPositionSync = true;
    setPath (p, square);
    playHead.playing = true;
    playHead.ppq = 10.0; // 10 quarter notes at 4 beats per cycle
    runner.run (1);
    EXPECT_NEAR (p.getModPhase(), 0.5f + block * p.getPhaseIncrement(), 1.0e-5f);

    // Rate mode 1 with a single point: no links, and the phase stays finite.
    setPath (p, { { 0.5f, 0.5f } }, 0, 1);
    playHead.ppq = 11.0;
    runner.run (2);
    EXPECT_TRUE (std::isfinite (p.getModPhase()));
    EXPECT_TRUE (std::isfinite (p.currentPadX.load()));
}

// Hosts have sent tempos and song positions that are no numbers, or numbers no song reaches.
// The player keeps the last good tempo and position, the pad stays on the pad, and the block
// returns (subtracting lap after lap from a phase that grew past float resolution never did).
TEST_F (PathPlayer, AbsurdTempoOrSongPositionNeitherHangsNorPoisonsThePad)
{
    struct RawPlayHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setPpqPosition (ppq);
            info.setIsPlaying (true);
            return info;
        }
        double bpm = 120.0, ppq = 0.0;
    };

    const double nan = std::numeric_limits<double>::quiet_NaN(), infinity = std::numeric_limits<double>::infinity();
    struct Case { const char* name; double bpm, ppq; };
    const Case cases[] = { { "NaN position", 120.0, nan }, { "infinite position", 120.0, infinity },
                           { "position past float's range", 120.0, 1.0e300 }, { "NaN tempo", nan, 8.0 },
                           { "infinite tempo", infinity, 8.0 }, { "tempo past float's range", 1.0e300, 8.0 },
                           { "tempo of 1e30", 1.0e30, 8.0 } };

    for (const auto& c : cases)
    {
        for (int rateMode : { 0, 1 })
        {
            for (int direction : { 0, 2 })
            {
                SCOPED_TRACE (testing::Message() << c.name << ", rate mode " << rateMode << ", direction " << direction);
                SetUp();
                RawPlayHead host;
                p.setPlayHead (&host);
                p.modPositionSync = true;
                setPath (p, square, direction, rateMode);
                runner.run (4);

                host.bpm = c.bpm;
                host.ppq = c.ppq;
                runner.run (4);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        const auto v = p.modulationBuffer.getSample (ch, i);
                        ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << "channel " << ch << " sample " << i;
                    }
                EXPECT_TRUE (std::isfinite (p.getModPhase()));

                // A sane transport again: the pad moves along the path again.
                host.bpm = 120.0;
                host.ppq = 16.0;
                runner.run (1);
                const auto before = lastPad();
                for (int b = 0; b < 20; ++b)
                {
                    host.ppq += block / rate * 2.0;
                    runner.run (1);
                }
                EXPECT_GT (lastPad().getDistanceFrom (before), 0.01f);
            }
        }
    }
}

TEST_F (PathPlayer, PointsAlongThePathByDirectionAndRateMode)
{
    // Slow tempo: the phase barely moves while the smoother settles on the target.
    playHead.bpm = 1.0;
    setRawParameter (p, "modRate", 10.0f);
    p.modPositionSync = true;
    playHead.playing = true;

    struct Case { int direction, rateMode; double ppq; juce::Point<float> expectedPathPoint; };
    const Case cases[] = {
        // Each link, forward: phase 1.5 lies halfway between points 1 and 2.
        { 0, 1, 1.5 * 32.0, { 0.9f, 0.5f } },
        // Each link, forward: phase 3 is the last point.
        { 0, 1, 2.999999 * 32.0, { 0.1f, 0.9f } },
        // Whole path, back: starts at the last point.
        { 1, 0, 0.0, { 0.1f, 0.9f } },
        // Whole path, forward: the middle by length of the three links is the middle of link 1.
        { 0, 0, 0.5 * 32.0, { 0.9f, 0.5f } },
        // Whole path, loop: a quarter of the closed square is point 1.
        { 3, 0, 0.25 * 32.0, { 0.9f, 0.1f } },
        // Bounce over the whole path: phase 0.5 is the turning point at the end.
        { 2, 0, 0.5 * 32.0, { 0.1f, 0.9f } },
        // Rate mode 2, as a stray write may leave it: link by link like 1,
        // with a phase range of 1, so phase 0.5 is halfway along the first link, where
        // the whole path would be at the middle of link 1.
        { 0, 2, 0.5 * 32.0, { 0.5f, 0.1f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.direction) + "/" + juce::String (c.rateMode) + " @" + juce::String (c.ppq));
        setPath (p, square, c.direction, c.rateMode);
        playHead.ppq = c.ppq;
        runner.run (1);
        playHead.ppq += 1.0e-9; // a moving song position keeps the phase locked
        runner.run (4);
        const auto expected = onPad (c.expectedPathPoint);
        EXPECT_NEAR (lastPad().x, expected.x, 2.0e-3f);
        EXPECT_NEAR (lastPad().y, expected.y, 2.0e-3f);
    }
}

TEST_F (PathPlayer, BounceOverThreeLinksTakesSixCycles)
{
    setRawParameter (p, "modRate", 0.0f); // 0.125 s per cycle at 120 bpm
    setPath (p, square, 2, 1);
    runner.run (1);

    // Sample the pad at the ends of cycles 3 and 6 (6000 samples per cycle).
    juce::Point<float> atThree, atSix;
    int blockStart = block;
    auto padAt = [this] (int index) { return juce::Point<float> (p.modulationBuffer.getSample (0, index), p.modulationBuffer.getSample (1, index)); };
    while (blockStart < 6 * 6000 + block)
    {
        runner.run (1);
        if (18000 >= blockStart && 18000 < blockStart + block) atThree = padAt (18000 - blockStart);
        if (36000 - 1 >= blockStart && 36000 - 1 < blockStart + block) atSix = padAt (36000 - 1 - blockStart);
        blockStart += block;
    }

    EXPECT_NEAR (atThree.x, onPad (square[3]).x, 0.03f);
    EXPECT_NEAR (atThree.y, onPad (square[3]).y, 0.03f);
    EXPECT_NEAR (atSix.x, onPad (square[0]).x, 0.03f);
    EXPECT_NEAR (atSix.y, onPad (square[0]).y, 0.03f);
}

TEST_F (PathPlayer, TransportRestartRewindsWhenNotSynced)
{
    setRawParameter (p, "modRate", 0.0f);
    setPath (p, square);
    playHead.playing = true;
    runner.run (10);
    EXPECT_GT (p.getModPhase(), 0.5f);

    playHead.playing = false;
    runner.run (1);
    playHead.playing = true;
    runner.run (1);
    EXPECT_NEAR (p.getModPhase(), block * p.getPhaseIncrement(), 1.0e-6f);
}

TEST_F (PathPlayer, ModulationOffJumpsToStaticAndOnGlides)
{
    p.staticPadX = 0.5f;
    p.staticPadY = 0.5f;
    playHead.bpm = 1.0;
    setPath (p, { { 0.0f, 0.0f }, { 0.0f, 0.0f } });
    runner.run (5);
    EXPECT_NEAR (lastPad().x, 0.0f, 1.0e-3f);
    EXPECT_NEAR (lastPad().y, 1.0f, 1.0e-3f);

    setRawParameter (p, "modOn", 0.0f);
    runner.run (1);
    EXPECT_EQ (lastPad(), juce::Point<float> (0.5f, 0.5f));

    setRawParameter (p, "modOn", 1.0f);
    runner.run (1);
    // The first sample glides from the static point instead of jumping.
    EXPECT_GT (p.modulationBuffer.getSample (0, 0), 0.4f);
    EXPECT_LT (lastPad().x, 0.01f);
}
