/*
 * Checks the level meter and the loudness-difference display: their geometry at several widths,
 * how stored levels and differences become drawn pixels, and how out-of-range, infinite or NaN
 * values are held on the scale. Tests set bounds, write the components' fields or call followPeaks
 * and showDifference, then compare the computed rectangles with the pixels of a guitest snapshot.
 * The helpers below measure a drawn bar by counting pixels along one image row.
 */
#include "GuiTestSupport.h"

#include "framework/gui/pad/LevelMeter.h"
#include "framework/gui/pad/LoudnessDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // Same value as the meter's default levelColour checked below.
    const juce::Colour lit { 0xff94a1ad };

    /** Columns of one pixel row that the lit colour covers fully (the rounded ends blend). */
    int litColumns (const juce::Image& image, int row)
    {
        // A tolerance of 2 keeps blended edge pixels out of the count, so only fully lit columns
        // measure the bar's length.
        return guitest::countPixelsNear (image, { 0, row, image.getWidth(), 1 }, lit, 2);
    }

    /** Columns of one row covered by anything at all. */
    int paintedColumns (const juce::Image& image, int row)
    {
        int count = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, row).getAlpha() > 0)
                ++count;
        return count;
    }

    int firstPaintedColumn (const juce::Image& image, int row)
    {
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, row).getAlpha() > 0)
                return x;
        // -1 means nothing on the row is painted.
        return -1;
    }
}

TEST (LevelMeter, BarsFollowTheWidth)
{
    // The meter's scale is its width over 107, and both bars scale with it. At 107 wide the bars
    // lie at y 4.5 and 7.5, each 2 high; at 214 everything doubles; width 0 collapses both bars to
    // empty rectangles at the origin.
    struct Case { int width; float scale; juce::Rectangle<float> top, bottom; };
    const Case cases[] = {
        { 107, 1.0f, { 0.0f, 4.5f, 107.0f, 2.0f }, { 0.0f, 7.5f, 107.0f, 2.0f } },
        { 214, 2.0f, { 0.0f, 9.0f, 214.0f, 4.0f }, { 0.0f, 15.0f, 214.0f, 4.0f } },
        { 54, 54.0f / 107.0f, { 0.0f, 4.5f * 54.0f / 107.0f, 54.0f, 108.0f / 107.0f }, { 0.0f, 7.5f * 54.0f / 107.0f, 54.0f, 108.0f / 107.0f } },
        { 0, 0.0f, { 0.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        LevelMeter meter;
        // The height stays 15 in every case, so only the width sets the scale.
        meter.setBounds (0, 0, c.width, 15);
        EXPECT_FLOAT_EQ (meter.scale, c.scale) << c.width;
        for (const auto& [bar, wanted] : { std::pair { meter.bars[0], c.top }, std::pair { meter.bars[1], c.bottom } })
        {
            EXPECT_NEAR (bar.getX(), wanted.getX(), 1.0e-5f) << c.width;
            EXPECT_NEAR (bar.getY(), wanted.getY(), 1.0e-5f) << c.width;
            EXPECT_NEAR (bar.getWidth(), wanted.getWidth(), 1.0e-5f) << c.width;
            EXPECT_NEAR (bar.getHeight(), wanted.getHeight(), 1.0e-5f) << c.width;
        }
    }
}

TEST (LevelMeter, StartsUnlitWithTheFrameworkColours)
{
    LevelMeter meter;
    EXPECT_EQ (meter.levels, (std::array<float, 2> { 0.0f, 0.0f }));
    EXPECT_EQ (meter.shownLevels, (std::array<float, 2> { 0.0f, 0.0f }));
    EXPECT_EQ (meter.backgroundColour.getARGB(), 0x1af97b53u);
    EXPECT_EQ (meter.levelColour.getARGB(), 0xff94a1adu);
}

TEST (LevelMeter, DrawnLengthFollowsShownLevels)
{
    // shownLevels never passes 1 from the editor's arithmetic, but a value written from outside
    // (above 1, below 0, NaN) must still keep the lit part on its bar.
    struct Case { float shown; int minColumns, maxColumns; };
    // Each case gives the allowed range of lit columns on row 5, the top bar. 0.5 of 107 is 53.5,
    // which allows 52 to 54; 1.7 is held to the full 107; negative or NaN values light nothing.
    const Case cases[] = {
        { 0.0f, 0, 0 }, { 0.5f, 52, 54 }, { 1.0f, 105, 107 }, { 1.7f, 105, 107 },
        { 0.25f, 25, 27 }, { -0.3f, 0, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0, 0 },
    };

    for (const auto& c : cases)
    {
        LevelMeter meter;
        meter.setBounds (0, 0, 107, 15);
        meter.backgroundColour = juce::Colour (0x1ab3d0e4);
        // The bottom channel is lit only in the 0.5 case, which also shows that it leaves the top
        // bar's count alone.
        meter.shownLevels = { c.shown, c.shown == 0.5f ? 1.0f : 0.0f };

        const auto image = guitest::snapshot (meter);
        const auto top = litColumns (image, 5);
        EXPECT_GE (top, c.minColumns) << c.shown;
        EXPECT_LE (top, c.maxColumns) << c.shown;
        EXPECT_LE (meter.getLitBar (0).getRight(), 107.0f) << c.shown;
        // the background bars are always there, full length, and nothing lies outside them
        EXPECT_EQ (paintedColumns (image, 5), 107) << c.shown;
        EXPECT_EQ (paintedColumns (image, 8), 107) << c.shown;
        EXPECT_EQ (paintedColumns (image, 2), 0) << c.shown;
        EXPECT_EQ (paintedColumns (image, 11), 0) << c.shown;
    }

    // the channels are independent: left half lit, right fully lit (the worked example)
    LevelMeter meter;
    meter.setBounds (0, 0, 107, 15);
    meter.shownLevels = { 0.5f, 1.0f };
    // 0.5 times 107 gives 53.5 for the top bar; the bottom bar is the full 107.
    EXPECT_FLOAT_EQ (meter.getLitBar (0).getWidth(), 53.5f);
    EXPECT_FLOAT_EQ (meter.getLitBar (1).getWidth(), 107.0f);
    const auto image = guitest::snapshot (meter);
    EXPECT_NEAR (litColumns (image, 5), 53, 1);
    EXPECT_NEAR (litColumns (image, 8), 107, 2);
    EXPECT_EQ (firstPaintedColumn (image, 5), 0) << "lit part grows from the left end";
}

TEST (LevelMeter, FollowsPeaksUpAtOnceAndDecaysPerTick)
{
    LevelMeter meter;
    // A peak above the current level is taken at once, and the shown level derived from it is held
    // to at most 1.
    meter.followPeaks (0.25f, 1.5f);
    EXPECT_FLOAT_EQ (meter.levels[0], 0.25f);
    EXPECT_FLOAT_EQ (meter.shownLevels[0], 0.5f) << "0.25 lights half the bar";
    EXPECT_FLOAT_EQ (meter.shownLevels[1], 1.0f) << "above full scale stays at the end";

    meter.followPeaks (0.1f, 0.0f);
    // A lower peak does not pull the level down to it; the level falls by a factor of 0.95 per
    // call instead.
    EXPECT_FLOAT_EQ (meter.levels[0], 0.25f * 0.95f);
    EXPECT_FLOAT_EQ (meter.levels[1], 1.5f * 0.95f);

    meter.followPeaks (0.9f, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (meter.levels[0], 0.9f);
    EXPECT_FLOAT_EQ (meter.levels[1], 1.5f * 0.95f * 0.95f) << "a peak that is no number counts as silence";

    // NaN counts as silence, like infinity, so the level keeps decaying and stays finite.
    meter.followPeaks (std::numeric_limits<float>::quiet_NaN(), 0.0f);
    EXPECT_TRUE (std::isfinite (meter.levels[0]));
    EXPECT_FLOAT_EQ (meter.levels[0], 0.9f * 0.95f);

    // about 13.5 ticks halve the amplitude
    LevelMeter decaying;
    decaying.followPeaks (1.0f, 1.0f);
    int ticks = 0;
    // Starting from 1, 0.95 to the 13th power is about 0.513 and to the 14th about 0.488, so the
    // loop stops after 14 ticks; the cap of 100 ends the loop if the level ever stops decaying.
    while (decaying.levels[0] > 0.5f && ticks < 100)
    {
        decaying.followPeaks (0.0f, 0.0f);
        ++ticks;
    }
    EXPECT_EQ (ticks, 14);
}

TEST (LoudnessDisplay, BarRunsFromTheZeroPointToTheDifference)
{
    struct Case { float differenceDb; float shownDb; juce::Rectangle<int> bar; };
    // The difference is held to -96..12 dB and mapped to the proportion ((d + 96) / 108) to the
    // 4th power of the width, and the bar runs from the 0 dB point to that proportion. At 107
    // wide, 0 dB gives about 0.6243, column 67, and +3 dB gives about 0.706, ending near column
    // 76, so the bar is 9 wide.
    const Case cases[] = {
        { 3.0f, 3.0f, { 67, 6, 9, 2 } },       // louder: right of 0 dB
        { -3.0f, -3.0f, { 59, 6, 8, 2 } },     // quieter: left of it
        { -12.0f, -12.0f, { 39, 6, 28, 2 } },
        { -96.0f, -96.0f, { 0, 6, 67, 2 } },
        { 12.0f, 12.0f, { 67, 6, 40, 2 } },
        { -100.0f, -96.0f, { 0, 6, 67, 2 } },  // beyond the scale: held at its ends
        { 20.0f, 12.0f, { 67, 6, 40, 2 } },
        { -std::numeric_limits<float>::infinity(), -96.0f, { 0, 6, 67, 2 } },
        { std::numeric_limits<float>::infinity(), 12.0f, { 67, 6, 40, 2 } },
    };

    for (const auto& c : cases)
    {
        LoudnessDisplay display;
        display.setBounds (0, 0, 107, 15);
        // showDifference returns true in every case because each value differs from the starting 0
        // dB.
        EXPECT_TRUE (display.showDifference (c.differenceDb)) << c.differenceDb;
        EXPECT_FLOAT_EQ (display.value, c.shownDb) << c.differenceDb;
        EXPECT_NEAR (display.proportion, std::pow ((c.shownDb + 96.0f) / 108.0f, 4.0f), 1.0e-6f) << c.differenceDb;
        EXPECT_EQ (display.getBar(), c.bar) << c.differenceDb;

        // what is drawn is that bar and nothing else
        const auto image = guitest::snapshot (display);
        // The opaque area equals the bar's area, and every bar pixel has the bar colour.
        EXPECT_EQ (guitest::countOpaquePixels (image), c.bar.getWidth() * c.bar.getHeight()) << c.differenceDb;
        EXPECT_EQ (guitest::countPixelsNear (image, c.bar, juce::Colour (0x5494a1ad), 3), c.bar.getWidth() * c.bar.getHeight())
            << c.differenceDb;
    }
}

TEST (LoudnessDisplay, ZeroDifferenceDrawsNothing)
{
    LoudnessDisplay display;
    display.setBounds (0, 0, 107, 15);
    // Before any measurement the display sits at 0 dB, (96/108) to the 4th power, about 0.6243;
    // there the bar has no width, so nothing is drawn.
    EXPECT_NEAR (display.zeroProportion, 0.6242951f, 1.0e-7f);
    EXPECT_FLOAT_EQ (display.proportion, display.zeroProportion);
    EXPECT_TRUE (guitest::isBlank (guitest::snapshot (display))) << "unmeasured";

    // false means the shown value did not change, so no repaint is requested.
    EXPECT_FALSE (display.showDifference (0.0f)) << "same value: no repaint";
    display.showDifference (4.0f);
    // 4 dB is set first, so NaN shown as 0 dB counts as a change and returns true.
    EXPECT_TRUE (display.showDifference (std::numeric_limits<float>::quiet_NaN())) << "a broken reading shows as 0 dB";
    EXPECT_FLOAT_EQ (display.value, 0.0f);
    EXPECT_TRUE (guitest::isBlank (guitest::snapshot (display)));

    // held beyond the scale: set once, not on every tick
    EXPECT_TRUE (display.showDifference (-100.0f));
    // The second -100 is held to the same -96 as the first, so it is not a change.
    EXPECT_FALSE (display.showDifference (-100.0f));

    // a proportion written from outside the scale stays on the display
    display.proportion = 1.8f;
    // 1.8 is drawn like a full reading, from column 67 to the right edge at 107.
    EXPECT_EQ (display.getBar(), juce::Rectangle<int> (67, 6, 40, 2));
    display.proportion = std::numeric_limits<float>::quiet_NaN();
    // A NaN proportion yields an empty bar rather than one of undefined extent.
    EXPECT_TRUE (display.getBar().isEmpty());
}

TEST (LoudnessDisplay, BarThicknessFollowsTheWidth)
{
    struct Case { int width, height; juce::Rectangle<int> bar; };
    // at half size the bar is one pixel high at y = 3; at double size four at y = 13
    const Case cases[] = { { 54, 8, { 34, 3, 4, 1 } }, { 214, 30, { 134, 13, 17, 4 } } };

    for (const auto& c : cases)
    {
        LoudnessDisplay display;
        // The bar's position and thickness follow the width, not the height: at 107 wide it is 2
        // high at y 6.
        display.setBounds (0, 0, c.width, c.height);
        display.showDifference (3.0f);
        EXPECT_EQ (display.getBar(), c.bar) << c.width;
    }
}
