#include "framework/processor/ModPathPlayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::ValueTree pathOf (const std::vector<juce::Point<float>>& points)
{
    juce::ValueTree modData ("ModData");
    modData.setProperty ("size", (int) points.size(), nullptr);
    for (size_t i = 0; i < points.size(); ++i)
    {
        modData.setProperty ("X" + juce::String ((int) i), points[i].x, nullptr);
        modData.setProperty ("Y" + juce::String ((int) i), points[i].y, nullptr);
    }
    return modData;
}
} // namespace

// Stored numbers become modes. A direction out of range walks forward; a rate mode other than 0,
// whatever a stray write leaves, finds the target link by link, as the mode
// selector shows every such value as "Link".
TEST (ModPathPlayer, StoredNumbersBecomeModes)
{
    EXPECT_EQ (pathDirectionFrom (0), PathDirection::forward);
    EXPECT_EQ (pathDirectionFrom (1), PathDirection::backward);
    EXPECT_EQ (pathDirectionFrom (2), PathDirection::backAndForth);
    EXPECT_EQ (pathDirectionFrom (3), PathDirection::loop);
    EXPECT_EQ (pathDirectionFrom (4), PathDirection::forward);
    EXPECT_EQ (pathDirectionFrom (-1), PathDirection::forward);

    EXPECT_EQ (pathRateModeFrom (0), PathRateMode::wholePath);
    EXPECT_EQ (pathRateModeFrom (1), PathRateMode::onePoint);
    EXPECT_EQ (pathRateModeFrom (2), PathRateMode::onePoint);
    EXPECT_EQ (pathRateModeFrom (-3), PathRateMode::onePoint);
}

// Each direction walks the path its own way: with the smoothing's corner far above the cycle
// the pad sits near the point the phase names (the float phase drifts a little over a cycle
// of ten seconds).
TEST (ModPathPlayer, DirectionsWalkThePath)
{
    struct Case { PathDirection direction; PathRateMode rateMode; float expectedXAtQuarter, expectedXAtThreeQuarters; };
    const Case cases[] = {
        { PathDirection::forward, PathRateMode::wholePath, 0.25f, 0.75f },
        { PathDirection::backward, PathRateMode::wholePath, 0.75f, 0.25f },
        { PathDirection::backAndForth, PathRateMode::wholePath, 0.5f, 0.5f },
        { PathDirection::forward, PathRateMode::onePoint, 0.25f, 0.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (int) c.direction << " " << (int) c.rateMode);
        ModPathPlayer player;
        player.stage (pathOf ({ { 0.0f, 0.5f }, { 1.0f, 0.5f } }), false);
        constexpr int cycle = 480000;
        player.prepare (48000.0);
        player.takeOverStagingPath();
        player.setModes ((int) c.direction, (int) c.rateMode);
        player.beginBlock (false);
        player.setCycleLength (10.0f, 48000.0);

        std::vector<float> x (cycle), y (cycle);
        player.render (x.data(), y.data(), cycle, true, { 0.5f, 0.5f });
        EXPECT_NEAR (x[cycle / 4], c.expectedXAtQuarter, 0.005f);
        EXPECT_NEAR (x[3 * cycle / 4], c.expectedXAtThreeQuarters, 0.005f);
        EXPECT_NEAR (y[cycle / 2], 0.5f, 1.0e-6f);
    }
}

// Off, or without two points, the pad rests where it is told.
TEST (ModPathPlayer, RestsWithoutAPathToPlay)
{
    ModPathPlayer player;
    player.prepare (48000.0);
    player.stage (pathOf ({ { 0.2f, 0.2f } }), false);
    player.takeOverStagingPath();
    player.beginBlock (false);
    player.setCycleLength (1.0f, 48000.0);

    std::vector<float> x (64), y (64);
    const auto pad = player.render (x.data(), y.data(), 64, true, { 0.3f, 0.6f });
    EXPECT_EQ (pad, juce::Point<float> (0.3f, 0.6f));
    EXPECT_EQ (x[63], 0.3f);
    EXPECT_EQ (y[63], 0.6f);
}

// Only rate mode 1 spans the links with the phase and halves the bounce's step; any
// other value but 0 still walks link by link, over the first link, in one cycle.
TEST (ModPathPlayer, RateModeOtherThanZeroOrOneWalksTheFirstLink)
{
    for (int rateMode : { 2, -1 })
    {
        SCOPED_TRACE (rateMode);
        ModPathPlayer player;
        player.stage (pathOf ({ { 0.0f, 0.5f }, { 1.0f, 0.5f }, { 1.0f, 0.0f } }), false);
        constexpr int cycle = 480000;
        player.prepare (48000.0);
        player.takeOverStagingPath();
        player.setModes ((int) PathDirection::backAndForth, rateMode);
        player.beginBlock (false);
        player.setCycleLength (10.0f, 48000.0);
        EXPECT_EQ (player.getPhaseLength(), 1.0f);
        EXPECT_EQ (player.getPhaseIncrement(), (float) (1.0 / (10.0 * 48000.0)));

        std::vector<float> x (cycle), y (cycle);
        player.render (x.data(), y.data(), cycle, true, { 0.5f, 0.5f });
        // Bounce over the first link: out to point 1 by mid-cycle and back. Walked by the
        // path's length instead, x would be 0.75 at a quarter cycle, and the turn would come
        // at point 2, with the pad's y at 1.
        EXPECT_NEAR (x[cycle / 4], 0.5f, 0.005f);
        EXPECT_NEAR (x[cycle / 2], 1.0f, 0.005f);
        EXPECT_NEAR (x[3 * cycle / 4], 0.5f, 0.005f);
        EXPECT_NEAR (y[cycle / 2], 0.5f, 1.0e-3f);
    }
}
