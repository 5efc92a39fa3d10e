/*
 * Checks the look and feel shared through LnFHelper: that it is JUCE's default only while held,
 * its palette and fonts, font heights against the scale, tick and popup drawing, tooltip
 * placement, knob arcs, the bipolar bar, and button drawing. CommonControlLookAndFeel is checked
 * at the end, with its own instance per test. The SharedLookAndFeel fixture hands every test the
 * same object, so a test that changes scale or a colour has to restore it. TearDown resets the
 * scale, and the tests put the fill colour back to the palette value. Rendered checks paint
 * through guitest::snapshot or render and sample pixels at positions derived from the layout.
 */
#include "GuiTestSupport.h"

#include "framework/gui/CommonControlLookAndFeel.h"
#include "framework/gui/LnFHelper.h"

#include <gtest/gtest.h>

using juce::Colour;

namespace
{
    // Fixture that gives each test the shared look and feel and restores its scale afterwards.
    class SharedLookAndFeel : public ::testing::Test
    {
    protected:
        juce::SharedResourcePointer<LnFHelper> helper;
        // The reference is valid only while the helper pointer declared above is held, which is
        // why that pointer comes first.
        OrvanLookAndFeel& lnf = helper->lnf;

        // Resets the scale so that a test changing it does not change the font sizes and layouts
        // the next test sees.
        void TearDown() override { lnf.scale = 1.0f; }
    };

    constexpr float pi = juce::MathConstants<float>::pi;

    // Where a point at angle a (0 = up, clockwise) and distance r from the centre lies.
    juce::Point<int> onDial (juce::Point<float> centre, float radius, float angle)
    {
        // With centre (50, 50), radius 49 and angle π / 2, sin gives 1 and cos gives 0, so the
        // point is (99, 50), directly right of the centre.
        return { juce::roundToInt (centre.x + radius * std::sin (angle)), juce::roundToInt (centre.y - radius * std::cos (angle)) };
    }
}

// The first holder installs the look and feel as JUCE's default, and a second holder shares the
// same object. Releasing one of two holders keeps it installed. Only when the last holder goes
// does the default change away from it.
TEST (LnFHelperLifetime, IsJucesDefaultOnlyWhileAnEditorHoldsIt)
{
    const OrvanLookAndFeel* shared = nullptr;
    {
        juce::SharedResourcePointer<LnFHelper> first;
        shared = &first->lnf;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);

        {
            juce::SharedResourcePointer<LnFHelper> second;
            EXPECT_EQ (&second->lnf, shared);
        }
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared) << "closing one of two editors keeps it";
    }
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
}

TEST_F (SharedLookAndFeel, PaletteHoldsTheWindowColours)
{
    // Each pair is a JUCE colour ID and the exact ARGB value the palette must return for it.
    const std::pair<int, juce::uint32> cases[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff0f1013 },
        { juce::Label::textColourId, 0x9994a1ad },
        { juce::Slider::rotarySliderFillColourId, 0xffec6a58 },
        { juce::Slider::rotarySliderOutlineColourId, 0x1affffff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff2b1f20 },
        { juce::PopupMenu::highlightedTextColourId, 0xffec6a58 },
        { juce::ComboBox::backgroundColourId, 0x00000000 },
        { juce::TextEditor::highlightedTextColourId, 0xff000000 },
        { juce::TooltipWindow::textColourId, 0xff94a1ad },
    };

    for (const auto& [id, argb] : cases)
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb) << std::hex << id;

    // The effect's accent blended the same way gives the value the editor lays over it.
    EXPECT_EQ (Colour (0xff16171a).interpolatedWith (Colour (0xffb3d0e4), 0.1f).getARGB(), 0xff25292eu);
}

TEST_F (SharedLookAndFeel, EveryFontResolvesToTheEmbeddedFace)
{
    juce::TextButton button ("b");
    button.setSize (80, 30);
    juce::ComboBox box;
    // The combo box is only 12 high, so its font comes from a height-limited path.
    box.setSize (80, 12);

    // Plain, bold, bold italic, a named family, the monospaced default and the look and feel's own
    // widget fonts all have to map to one face and one style.
    const juce::Font fonts[] = {
        juce::Font (14.0f),
        juce::Font (14.0f, juce::Font::bold),
        juce::Font (22.0f, juce::Font::bold | juce::Font::italic),
        juce::Font ("Arial", 12.0f, juce::Font::bold),
        juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain),
        lnf.getTextButtonFont (button, 30),
        lnf.getComboBoxFont (box),
        lnf.getPopupMenuFont(),
    };

    for (const auto& font : fonts)
    {
        const auto typeface = lnf.getTypefaceForFont (font);
        // ASSERT ends the test before a null typeface could be dereferenced below.
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Roboto Condensed") << font.getTypefaceName();
        EXPECT_EQ (typeface->getStyle(), "Medium") << font.getTypefaceName() << " " << font.getTypefaceStyle();
    }

    // Fonts that ask for JUCE's default faces are answered through the default look and feel.
    for (auto styleFlags : { juce::Font::plain, juce::Font::bold })
    {
        const juce::Font font (16.0f, styleFlags);
        EXPECT_EQ (font.getTypefacePtr()->getName(), "Roboto Condensed");
    }
}

TEST_F (SharedLookAndFeel, FontHeightsFollowTheScaleUpToTheWidgetSize)
{
    struct Case { float scale; int height; float buttonFont; float comboFont; };
    // Font heights are 17 × scale, limited to 0.9 of the height for buttons and to the full height
    // for combo boxes. For example, scale 2 at height 30 gives min(34, 27) = 27 for a button and
    // min(34, 30) = 30 for a combo box, while height 10 gives 9 and 10.
    const Case cases[] = {
        { 1.0f, 30, 17.0f, 17.0f },
        { 1.0f, 10, 9.0f, 10.0f },
        { 2.0f, 30, 27.0f, 30.0f },
        { 0.5f, 30, 8.5f, 8.5f },
    };

    for (const auto& c : cases)
    {
        lnf.scale = c.scale;
        juce::TextButton button;
        juce::ComboBox box;
        box.setSize (100, c.height);
        EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, c.height).getHeight(), c.buttonFont);
        EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), c.comboFont);
        EXPECT_FALSE (lnf.getTextButtonFont (button, c.height).isBold());
    }
}

TEST_F (SharedLookAndFeel, TickIsACentredDot)
{
    const auto tick = lnf.getTickShape (20.0f);
    // For a height of 20 the tick is a circle 10 across, centred at (10, 10).
    EXPECT_EQ (tick.getBounds(), juce::Rectangle<float> (5.0f, 5.0f, 10.0f, 10.0f));
    EXPECT_TRUE (tick.contains (10.0f, 10.0f));
    // (6, 6) lies inside the bounds but about 5.66 from the centre, beyond the radius of 5, so
    // this check tells a round dot from a square.
    EXPECT_FALSE (tick.contains (6.0f, 6.0f));
}

TEST_F (SharedLookAndFeel, TickedPopupItemShowsADotNotACheckMark)
{
    const auto colour = lnf.findColour (juce::PopupMenu::textColourId);
    const auto image = guitest::render (200, 26, [&] (juce::Graphics& g)
    {
        // The flags ask for an item that is not a separator, is active, not highlighted, ticked
        // and has no submenu, with no shortcut and no icon, drawn in the popup text colour.
        lnf.drawPopupMenuItem (g, { 0, 0, 200, 26 }, false, true, false, true, false, "Item", {}, nullptr, &colour);
    });

    // icon column: 24 high, font limit 24 / 1.3 -> 18 px wide, starting at 1 + 5
    const auto iconColumn = juce::Rectangle<int> (6, 1, 18, 24);
    // Bounding box of every pixel above alpha 40 in the icon column, which ignores faint
    // antialiased edges.
    juce::Rectangle<int> painted;
    for (int y = iconColumn.getY(); y < iconColumn.getBottom(); ++y)
        for (int x = iconColumn.getX(); x < iconColumn.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 40)
                painted = painted.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : painted.getUnion ({ x, y, 1, 1 });

    // a dot in the middle third of the column, where the base draws a wider check mark
    EXPECT_FALSE (painted.isEmpty());
    EXPECT_LE (painted.getWidth(), 7);
    EXPECT_LE (std::abs (painted.getWidth() - painted.getHeight()), 1);
    // The column centre is (6 + 9, 1 + 12) = (15, 13); the dot must sit within a pixel of it.
    EXPECT_NEAR (painted.getCentreX(), iconColumn.getCentreX(), 1);
    EXPECT_NEAR (painted.getCentreY(), iconColumn.getCentreY(), 1);
}

TEST_F (SharedLookAndFeel, TooltipSitsOnTheSideFacingTheMiddleAndStaysInside)
{
    const juce::String tip ("MIX :  Controls the blend between the input signal and the output signal.");
    const juce::Rectangle<int> parent (0, 0, 500, 685);
    // The tooltip's size is measured once and then used to derive the expected positions.
    const auto size = lnf.getTooltipBounds (tip, { 100, 100 }, parent).getSmallestIntegerContainer();
    const auto w = size.getWidth(), h = size.getHeight();
    ASSERT_GT (w, 24);
    ASSERT_GT (h, 16);
    EXPECT_LE (w, 400 + 24);

    struct Case { juce::Point<int> mouse; juce::Rectangle<int> parent; juce::Point<int> expectedTopLeft; };
    // The expected positions follow one rule. Left of the parent's centre the tooltip sits 24
    // right of the pointer, and right of the centre it ends 12 left of it. Above the centre it
    // starts 6 below the pointer, and below the centre it ends 6 above it. The last two cases are
    // then moved back inside the parent.
    const Case cases[] = {
        { { 100, 100 }, parent, { 124, 106 } },                        // upper left: right of and below the pointer
        { { 400, 100 }, parent, { 400 - w - 12, 106 } },               // right of the centre: to the left
        { { 100, 600 }, parent, { 124, 600 - h - 6 } },                // below the centre: above
        { { 490, 680 }, parent, { 490 - w - 12, 680 - h - 6 } },
        { { 500, 342 }, { 0, 0, 1000, 685 }, { 524, 348 } },          // on the centre counts as left and above
        { { 495, 3 }, { 300, 0, 200, 685 }, { 300, 9 } },              // would leave a narrow parent on the left
        { { 5, 5 }, { 0, 0, 500, 40 }, { 29, 0 } },                    // too low for the space below: pushed up
    };

    for (const auto& c : cases)
    {
        const auto r = lnf.getTooltipBounds (tip, c.mouse, c.parent);
        // Whatever the case, the bounds must lie wholly inside the parent.
        EXPECT_TRUE (c.parent.contains (r)) << r.toString();
        // When the parent cannot hold the measured size, the tooltip has to shrink to fit. Only
        // the position is compared then, with the expected x raised to at least the parent's left
        // edge.
        if (c.parent.getWidth() >= w && c.parent.getHeight() >= h)
        {
            EXPECT_EQ (r.getPosition(), c.expectedTopLeft) << c.mouse.toString();
        }
        else
        {
            EXPECT_EQ (r.getPosition(), c.expectedTopLeft.withX (juce::jmax (c.parent.getX(), c.expectedTopLeft.x)))
                << c.mouse.toString();
        }
    }
}

//==============================================================================
namespace
{
    // One case for the rotary arc test. Angle offsets are in radians from the top of the dial, and
    // negative values lie to its left.
    struct KnobCase
    {
        const char* what;
        double minimum, maximum, value;
        bool enabled;
        float filledAngleOffset;    // angle relative to the top that must be filled (0 = none)
        float emptyAngleOffset;     // angle relative to the top that must stay empty
    };

    // The parameterised fixture still inherits the shared look and feel and its scale reset.
    class KnobValueArc : public SharedLookAndFeel, public ::testing::WithParamInterface<KnobCase> {};
}

TEST_P (KnobValueArc, GrowsFromTheRightPlace)
{
    const auto& c = GetParam();
    const auto fill = Colour (0xffb3d0e4);
    // A distinct fill colour keeps the value arc apart from the background arc; it is put back to
    // the palette value once the snapshot is taken.
    lnf.setColour (juce::Slider::rotarySliderFillColourId, fill);

    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lnf);
    knob.setRange (c.minimum, c.maximum);
    knob.setValue (c.value, juce::dontSendNotification);
    // centred on the top: from 1.25 pi round to 2.75 pi
    knob.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    knob.setEnabled (c.enabled);
    knob.setBounds (0, 0, 100, 100);

    const auto image = guitest::snapshot (knob);
    // The slider stops using the look and feel before the colour is restored and before the slider
    // is destroyed.
    knob.setLookAndFeel (nullptr);
    lnf.setColour (juce::Slider::rotarySliderFillColourId, Colour (0xffec6a58));

    const juce::Point<float> centre (50.0f, 50.0f);
    const auto radius = 50.0f - 1.0f;   // d / 2 - lineW / 2
    // A 3 by 3 patch around the point on the arc's centre line counts as fill if any pixel there
    // is within 40 of the fill colour.
    const auto isFill = [&] (float offset)
    {
        const auto p = onDial (centre, radius, 2.0f * pi + offset);
        return guitest::countPixelsNear (image, { p.x - 1, p.y - 1, 3, 3 }, fill, 40) > 0;
    };

    // A zero filled offset marks a case with nothing to check on the filled side.
    if (c.filledAngleOffset != 0.0f)
    {
        EXPECT_TRUE (isFill (c.filledAngleOffset)) << c.what;
    }
    EXPECT_FALSE (isFill (c.emptyAngleOffset)) << c.what;
    // the background arc is there whatever the value
    const auto start = onDial (centre, radius, 1.25f * pi + 0.05f);
    EXPECT_GT (image.getPixelAt (start.x, start.y).getAlpha(), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Knob, KnobValueArc, ::testing::Values (
    KnobCase { "bipolar turned right fills from the top", -1.0, 1.0, 0.5, true, 0.3f, -0.3f },
    KnobCase { "bipolar turned left fills up to the top", -1.0, 1.0, -0.5, true, -0.3f, 0.3f },
    KnobCase { "bipolar centre shows no arc either side", -1.0, 1.0, 0.0, true, 0.0f, 0.3f },
    KnobCase { "bipolar centre, left side empty too", -1.0, 1.0, 0.0, true, 0.0f, -0.3f },
    KnobCase { "unipolar fills from the start", 0.0, 1.0, 0.6, true, -0.3f, 0.9f },
    KnobCase { "unipolar start side filled", 0.0, 1.0, 0.6, true, -0.7f, 0.6f },
    KnobCase { "disabled shows no value arc", 0.0, 1.0, 1.0, false, 0.0f, -0.3f }));

TEST_F (SharedLookAndFeel, BipolarBarShowsBothCentreMarksAndGrowsFromTheCentre)
{
    const auto fill = Colour (0xffb3d0e4);
    const auto mark = Colour (0xff94a1ad);

    for (const auto scale : { 1.0f, 2.0f })
    {
        lnf.scale = scale;
        lnf.setColour (juce::Slider::rotarySliderFillColourId, fill);

        juce::Slider bar (juce::Slider::RotaryHorizontalDrag, juce::Slider::NoTextBox);
        bar.setLookAndFeel (&lnf);
        bar.setRange (-1.0, 1.0);
        bar.setBounds (0, 0, juce::roundToInt (150 * scale), juce::roundToInt (40 * scale));

        // The track and travel are read from one call and reused for every value tested below.
        const auto layout = lnf.getBarLayout (bar.getLocalBounds().toFloat(), 0.5);
        const auto midX = (int) (layout.travelStart + layout.travel * 0.5f);
        const auto trackTop = (int) std::ceil (layout.track.getY());
        const auto trackBottom = (int) std::floor (layout.track.getBottom());
        // stripRow is the pixel row through the middle of the track, where the value strip is
        // drawn.
        const auto stripRow = juce::roundToInt (layout.track.getCentreY() - 0.5f);

        // The marks keep plain-pixel offsets while the thumb grows with the scale, so
        // past scale 1 a centred thumb hides them; look with the thumb out of the way too.
        for (const auto value : { 0.0, 0.9 })
        {
            if (value == 0.0 && scale > 1.0f)
                continue;
            bar.setValue (value, juce::dontSendNotification);
            const auto image = guitest::snapshot (bar);
            // The marks are sampled as 3 pixel columns just above and just below the track at the
            // centre of the travel; at least 2 of the 3 must match.
            EXPECT_GE (guitest::countPixelsNear (image, { midX, trackTop - 6, 1, 3 }, mark, 8), 2) << "upper mark, scale " << scale;
            EXPECT_GE (guitest::countPixelsNear (image, { midX, trackBottom + 3, 1, 3 }, mark, 8), 2) << "lower mark, scale " << scale;
        }

        bar.setValue (0.0, juce::dontSendNotification);
        auto image = guitest::snapshot (bar);
        // At the centre value the whole travel row must be free of fill.
        const auto stripArea = juce::Rectangle<int> ((int) layout.travelStart, stripRow, (int) layout.travel, 1);
        EXPECT_EQ (guitest::countPixelsNear (image, stripArea, fill, 30), 0) << "empty strip, scale " << scale;

        // at either end the strip runs from the centre to that end
        for (const auto end : { -1.0, 1.0 })
        {
            bar.setValue (end, juce::dontSendNotification);
            image = guitest::snapshot (bar);
            // A point a quarter of the travel from the centre towards the end must be filled, and
            // its mirror image must not.
            const auto quarter = (int) (layout.travel * 0.25f);
            const auto towards = end > 0 ? midX + quarter : midX - quarter;
            const auto away = end > 0 ? midX - quarter : midX + quarter;
            EXPECT_GT (guitest::countPixelsNear (image, { towards - 1, stripRow, 3, 1 }, fill, 30), 0) << end;
            EXPECT_EQ (guitest::countPixelsNear (image, { away - 1, stripRow, 3, 1 }, fill, 30), 0) << end;
        }

        // The slider stops using the look and feel before it goes out of scope at the end of each
        // iteration.
        bar.setLookAndFeel (nullptr);
    }

    lnf.setColour (juce::Slider::rotarySliderFillColourId, Colour (0xffec6a58));
}

TEST_F (SharedLookAndFeel, TextButtonAndToggleDrawInThePalette)
{
    // No look and feel is set on these buttons; they pick up the shared one as JUCE's default.
    juce::TextButton button ("SAVE");
    button.setBounds (0, 0, 80, 30);
    for (const auto toggled : { false, true })
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        const auto image = guitest::snapshot (button);
        // text at alpha 0.6 of the grey whatever the toggle state
        EXPECT_GT (guitest::countPixelsNear (image, { 20, 5, 40, 20 }, Colour (0xff94a1ad).withAlpha (0.6f), 12), 0) << toggled;
        // No pixel may be near the full-alpha grey, so the text is never drawn at full strength in
        // either state.
        EXPECT_EQ (guitest::countPixelsNear (image, { 20, 5, 40, 20 }, Colour (0xff94a1ad), 12), 0) << toggled;
    }

    juce::ToggleButton toggle;
    toggle.setBounds (0, 0, 40, 40);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = guitest::snapshot (toggle);
    EXPECT_EQ (on.getPixelAt (20, 20).getARGB(), lnf.findColour (juce::ToggleButton::tickColourId).getARGB());
    toggle.setToggleState (false, juce::dontSendNotification);
    const auto off = guitest::snapshot (toggle);
    // The off state is checked against its own fixed colour, not against the tick colour.
    EXPECT_EQ (off.getPixelAt (20, 20).getARGB(), 0xff3c404cu);
}

//==============================================================================
TEST (BottomStripLookAndFeel, KnobKeepsEndMarksInTheCornersAndThePointerOnTheAngle)
{
    // A separate instance for each test, so its scale and colours need no restoring.
    CommonControlLookAndFeel lnf;
    const auto thumb = Colour (0xffb3d0e4);
    lnf.setColour (juce::Slider::thumbColourId, thumb);

    struct Case { int width, height; double value; };
    for (const auto& c : { Case { 60, 60, 0.0 }, Case { 60, 60, 1.0 }, Case { 40, 70, 0.0 }, Case { 80, 50, 1.0 } })
    {
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel (&lnf);
        knob.setRange (0.0, 1.0);
        knob.setValue (c.value, juce::dontSendNotification);
        knob.setBounds (0, 0, c.width, c.height);
        const auto image = guitest::snapshot (knob);
        knob.setLookAndFeel (nullptr);

        const auto bounds = knob.getLocalBounds().toFloat();
        const auto d = (float) juce::jmin (c.width, c.height);
        // End marks are looked for in the lower corners of a centred square whose side is the
        // smaller dimension. At 40 by 70 the square is (0, 15, 40, 40), so the pixels sampled are
        // (1, 53) and (38, 53).
        const auto square = juce::Rectangle<float> (d, d).withCentre (bounds.getCentre());
        const auto params = knob.getRotaryParameters();
        // Only the values 0 and 1 are tested, so the pointer sits at the start or at the end
        // angle.
        const auto angle = c.value > 0.5 ? params.endAngleRadians : params.startAngleRadians;
        // The dot's centre comes from the look and feel itself, so the test follows any change to
        // the pointer's geometry.
        const auto dot = lnf.getKnobPointerCentre (bounds, angle).roundToInt();

        EXPECT_EQ (image.getPixelAt (dot.x, dot.y).getARGB(), thumb.getARGB()) << c.width << "x" << c.height;
        EXPECT_GT (image.getPixelAt ((int) square.getX() + 1, (int) square.getBottom() - 2).getAlpha(), 0);
        EXPECT_GT (image.getPixelAt ((int) square.getRight() - 2, (int) square.getBottom() - 2).getAlpha(), 0);
    }
}

TEST (BottomStripLookAndFeel, GainMarkerSpansTheWholeTravel)
{
    CommonControlLookAndFeel lnf;
    for (const auto scale : { 1.0f, 2.0f })
    {
        lnf.scale = scale;
        juce::Slider bar (juce::Slider::RotaryHorizontalDrag, juce::Slider::NoTextBox);
        bar.setLookAndFeel (&lnf);
        bar.setRange (0.0, 1.0);
        bar.setBounds (0, 0, 120, 20);

        bar.setValue (0.0, juce::dontSendNotification);
        auto image = guitest::snapshot (bar);
        EXPECT_GT (image.getPixelAt (0, 10).getAlpha(), 0);
        // At scale 1 the pixel at x 4 must be clear, and at scale 2 the pixel at x 7. The marker
        // at an end therefore stays within about 3 units times the scale of that edge.
        EXPECT_EQ (image.getPixelAt ((int) std::ceil (3.0f * scale) + 1, 10).getAlpha(), 0);

        bar.setValue (1.0, juce::dontSendNotification);
        image = guitest::snapshot (bar);
        EXPECT_GT (image.getPixelAt (119, 10).getAlpha(), 0);
        // At value 1 the check mirrors the start: x 119 is filled, and 115 at scale 1 or 112 at
        // scale 2 is clear.
        EXPECT_EQ (image.getPixelAt (119 - (int) std::ceil (3.0f * scale) - 1, 10).getAlpha(), 0);
        bar.setLookAndFeel (nullptr);
    }
}
