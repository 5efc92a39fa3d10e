/*
 * Paints an XYValueDisplay into images and checks the dot it draws for a normalised position. It
 * also checks the fading trail of earlier dots, kept newest first, and that mouse presses fall
 * through to an XYPad underneath. Each paint pushes the current position onto trail, so the tests
 * set position, paint with paintOnce, then read trail and the pixels. Unlike the pad's y,
 * position.y grows downwards: 0.25 on a 760 px display lands at 14 + 0.25 · 732 = 197.
 */
#include "GuiTestSupport.h"

#include "framework/gui/pad/XYPad.h"
#include "framework/gui/pad/XYValueDisplay.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image paintOnce (XYValueDisplay& display)
    {
        return guitest::snapshot (display);
    }

    juce::Point<int> centreOf (const XYValueDisplay& display, juce::Point<float> position)
    {
        // Maps a normalised position to the pixel it lands on inside area, so that a dot's centre
        // can be read from the image.
        return juce::Point<float> (display.area.getX() + position.x * display.area.getWidth(),
                                   display.area.getY() + position.y * display.area.getHeight()).roundToInt();
    }
}

TEST (XYValueDisplay, FirstPaintDrawsOneFullDotAndTheCornersLieOnTheArea)
{
    struct Case { int size; juce::Point<float> position; juce::Point<float> expectedCentre; };
    // The area is inset by 7 / 380 of the size, so positions 0 and 1 land on the area's corners: 7
    // and 373 at 380 px, and 14 and 746 at 760 px.
    const Case cases[] = {
        { 380, { 0.0f, 0.0f }, { 7.0f, 7.0f } },
        { 380, { 1.0f, 1.0f }, { 373.0f, 373.0f } },
        { 760, { 0.0f, 0.0f }, { 14.0f, 14.0f } },
        { 760, { 1.0f, 1.0f }, { 746.0f, 746.0f } },
        { 760, { 0.5f, 0.25f }, { 380.0f, 14.0f + 0.25f * 732.0f } },
    };

    for (const auto& c : cases)
    {
        XYValueDisplay display;
        display.colour = juce::Colour (0xffb3d0e4);
        display.setBounds (0, 0, c.size, c.size);
        display.position = c.position;

        EXPECT_FLOAT_EQ (display.dotRadius, 4.5f * (float) c.size / 380.0f);
        for (const auto& r : display.trail)
            EXPECT_TRUE (r.isEmpty()) << "nothing to draw before the first paint";

        const auto image = paintOnce (display);
        // getFirst returns the newest entry, the dot just painted, whose full width is 2 ·
        // dotRadius.
        const auto newest = display.trail.getFirst();
        EXPECT_EQ (newest.getCentre(), c.expectedCentre);
        EXPECT_FLOAT_EQ (newest.getWidth(), 2.0f * display.dotRadius);
        EXPECT_EQ (display.trail.size(), XYValueDisplay::trailLength);

        const auto centre = c.expectedCentre.roundToInt();
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y).getARGB(), 0xffb3d0e4u) << "one dot at full alpha";
        const auto radius = juce::roundToInt (display.dotRadius) + 1;
        // Every opaque pixel lies in a square one pixel wider than the dot on each side of its
        // centre, so only one dot is drawn.
        EXPECT_EQ (guitest::countOpaquePixels (image),
                   guitest::countOpaquePixels (image.getClippedImage (juce::Rectangle<int> (2 * radius + 1, 2 * radius + 1).withCentre (centre))));
    }
}

TEST (XYValueDisplay, TrailFadesByAThirdPerEntryOverSixteenPaints)
{
    XYValueDisplay display;
    display.colour = juce::Colours::white;
    display.setBounds (0, 0, 380, 380);

    // sixteen positions far enough apart that no two dots overlap, oldest first
    std::vector<juce::Point<float>> positions;
    // Steps of 0.06 put the dots 0.06 · 366 ≈ 22 px apart, far more than the 9 px dot diameter at
    // this size.
    for (int i = 0; i < 16; ++i)
        positions.push_back ({ 0.05f + 0.06f * (float) i, 0.5f });

    juce::Image image;
    for (const auto& p : positions)
    {
        display.position = p;
        image = paintOnce (display);
    }

    // Each older entry has about two thirds of the previous alpha (255 → 171 → 114, rounded), and
    // the faintest entries bottom out at 1.
    const int expectedAlpha[] = { 255, 171, 114, 77, 51, 34, 23, 15, 10, 7, 5, 3, 2, 1, 1, 1 };
    for (int age = 0; age < 16; ++age)
    {
        const auto centre = centreOf (display, positions[(size_t) (15 - age)]);
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y).getAlpha(), expectedAlpha[age]) << "entry " << age;
    }

    // one more paint pushes the oldest out of the trail
    display.position = { 0.5f, 0.9f };
    image = paintOnce (display);
    // The first position was the oldest; after this seventeenth paint its pixel is empty, while
    // the trail keeps its size.
    const auto dropped = centreOf (display, positions.front());
    EXPECT_EQ (image.getPixelAt (dropped.x, dropped.y).getAlpha(), 0);
    EXPECT_EQ (display.trail.size(), XYValueDisplay::trailLength);
}

TEST (XYValueDisplay, PressesReachThePadBeneath)
{
    juce::Component parent;
    XYPad pad;
    XYValueDisplay display;
    parent.setBounds (0, 0, 380, 380);
    parent.setVisible (true);
    parent.addAndMakeVisible (pad);
    parent.addAndMakeVisible (display);
    pad.setBounds (parent.getLocalBounds());
    display.setBounds (parent.getLocalBounds());

    // The display is added after the pad and so lies on top, yet hit-testing returns the pad at
    // each point, so the display does not take the mouse.
    for (const auto p : { juce::Point<int> (190, 190), juce::Point<int> (7, 7), juce::Point<int> (370, 20) })
        EXPECT_EQ (parent.getComponentAt (p), &pad);
}

TEST (XYValueDisplay, NonFinitePositionDrawsAtTheAreaCorner)
{
    XYValueDisplay display;
    display.colour = juce::Colours::white;
    display.setBounds (0, 0, 380, 380);
    // With both coordinates non-finite, the dot is placed at the area's top-left corner.
    display.position = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    const auto image = paintOnce (display);
    EXPECT_EQ (display.trail.getFirst().getCentre(), juce::Point<float> (7.0f, 7.0f));
    EXPECT_EQ (image.getPixelAt (7, 7).getAlpha(), 255);
}
