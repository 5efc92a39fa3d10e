/*
 * Checks the geometry and painting of three widgets: PathButton, PathComboBox and PureTextButton.
 * Geometry is read straight from getters such as getIconArea and getTextArea. Painting is checked
 * by rendering through the guitest helpers and sampling pixels or comparing images. Each test
 * holds the shared LnFHelper, so its look and feel is JUCE's default while the widgets paint.
 */
#include "GuiTestSupport.h"

#include "framework/gui/LnFHelper.h"
#include "framework/gui/PathButton.h"
#include "framework/gui/PathComboBox.h"
#include "framework/gui/PureTextButton.h"

#include <gtest/gtest.h>

namespace
{
    // A 10 by 10 square; the tests expect it to fill the whole icon area once drawn.
    juce::Path squareIcon()
    {
        juce::Path p;
        p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
        return p;
    }

    // Holding the helper for the whole test keeps the shared look and feel alive and set as the
    // default while widgets are built and painted.
    class IconWidgets : public ::testing::Test
    {
    protected:
        juce::SharedResourcePointer<LnFHelper> helper;
    };
}

TEST_F (IconWidgets, PathButtonIconAreaIsTheBoundsLessScaledMargins)
{
    struct Case { int w, h; float left, right, top, bottom, fontHeight; juce::Rectangle<float> expected; };
    // Margins scale with the font height over 15. In the third case the factor is 30 / 15 = 2, so
    // the margins become left 10, right 6, top 4 and bottom 8. That leaves 40 - 16 = 24 wide and
    // 30 - 12 = 18 high. Margins wider than the bounds clamp the size to zero rather than going
    // negative.
    const Case cases[] = {
        { 40, 30, 0, 0, 0, 0, 15.0f, { 0, 0, 40, 30 } },
        { 40, 30, 5, 3, 2, 4, 15.0f, { 5, 2, 32, 24 } },
        { 40, 30, 5, 3, 2, 4, 30.0f, { 10, 4, 24, 18 } },            // margins follow the scale
        { 40, 30, 50, 0, 0, 0, 15.0f, { 40, 0, 0, 30 } },            // left margin wider than the button
        { 40, 30, 30, 30, 10, 10, 15.0f, { 30, 10, 0, 10 } },        // right margin takes what is left
        { 40, 30, 0, 0, 20, 20, 15.0f, { 0, 20, 40, 0 } },
    };

    for (const auto& c : cases)
    {
        PathButton button;
        button.setFontHeight (c.fontHeight);
        button.setMargins (c.left, c.right, c.top, c.bottom);
        button.setBounds (0, 0, c.w, c.h);
        // The streamed margins name the failing case, since the loop gives no other trace.
        EXPECT_EQ (button.getIconArea(), c.expected) << c.left << " " << c.right << " " << c.top << " " << c.bottom;
    }
}

TEST_F (IconWidgets, PathButtonDrawsNothingWithoutRoomOrIcon)
{
    PathButton empty;
    empty.setBounds (0, 0, 40, 40);
    EXPECT_TRUE (guitest::isBlank (guitest::snapshot (empty))) << "no icon";

    PathButton squeezed;
    squeezed.setPath (squareIcon());
    // 25 + 25 = 50 units of margin exceed the 40 wide bounds, so the icon area has no width left.
    squeezed.setMargins (25.0f, 25.0f, 0.0f, 0.0f);
    squeezed.setBounds (0, 0, 40, 40);
    EXPECT_TRUE (guitest::isBlank (guitest::snapshot (squeezed))) << "margins wider than the button";

    PathButton drawn;
    drawn.setPath (squareIcon());
    drawn.setMargins (4.0f, 4.0f, 4.0f, 4.0f);
    drawn.setBounds (0, 0, 40, 40);
    const auto image = guitest::snapshot (drawn);
    // One centre pixel within tolerance 3 of offColour shows that an untoggled button fills its
    // icon in that colour.
    EXPECT_EQ (guitest::countPixelsNear (image, { 20, 20, 1, 1 }, drawn.offColour, 3), 1);
    EXPECT_EQ (image.getPixelAt (2, 20).getAlpha(), 0) << "margin stays clear";

    drawn.setToggleState (true, juce::dontSendNotification);
    // onColour is set after the toggle and still shows, so the colour must be read at paint time.
    drawn.onColour = juce::Colour (0xffb3d0e4);
    // An exact ARGB match means the centre of the fill is opaque and not blended.
    EXPECT_EQ (guitest::snapshot (drawn).getPixelAt (20, 20).getARGB(), 0xffb3d0e4u);
}

TEST_F (IconWidgets, PathButtonKeepsTheFirstIconForThePressedState)
{
    juce::Path wide;
    wide.addRectangle (0.0f, 0.0f, 40.0f, 4.0f);

    PathButton button;
    // The first path set is the one kept for the pressed state; the later square replaces only the
    // normal icon.
    button.setPath (wide);
    button.setPath (squareIcon());
    button.setBounds (0, 0, 40, 40);

    const auto up = guitest::render (40, 40, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
    // paintButton is called directly with the down flag, so no mouse interaction is needed.
    const auto down = guitest::render (40, 40, [&] (juce::Graphics& g) { button.paintButton (g, false, true); });
    EXPECT_GT (up.getPixelAt (20, 5).getAlpha(), 0) << "the square fills the area";
    // The thin bar is fitted into the area and centred, so it covers the middle row and leaves the
    // upper part empty.
    EXPECT_EQ (down.getPixelAt (20, 5).getAlpha(), 0) << "pressed shows the thin bar";
    EXPECT_GT (down.getPixelAt (20, 20).getAlpha(), 0);
}

TEST_F (IconWidgets, PathComboBoxLayout)
{
    struct Case { int w, h; float fontHeight; juce::Rectangle<float> icon, text, arrow; };
    // The text row is one font height tall at the bottom: 60 - 15 = 45, and 120 - 30 = 90. In the
    // 30 high case the icon keeps its 32 width but only 5 units of height.
    const Case cases[] = {
        { 60, 60, 15.0f, { 14, 6, 32, 32 }, { 3, 45, 44, 15 }, { 48, 50.5f, 8, 6 } },
        { 60, 30, 15.0f, { 14, 6, 32, 5 }, { 3, 15, 44, 15 }, { 48, 20.5f, 8, 6 } },
        { 120, 120, 30.0f, { 24, 6, 72, 72 }, { 3, 90, 96, 30 }, { 100, 101, 16, 12 } },
    };

    for (const auto& c : cases)
    {
        PathComboBox box;
        box.setFontHeight (c.fontHeight);
        box.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (box.getIconArea(), c.icon) << c.w << "x" << c.h;
        EXPECT_EQ (box.getTextArea(), c.text) << c.w << "x" << c.h;
        EXPECT_EQ (box.getArrowArea(), c.arrow) << c.w << "x" << c.h;
    }
}

TEST_F (IconWidgets, PathComboBoxNoTallerThanItsFontDrawsNothing)
{
    // At height 15 the text row takes the whole box, and at 10 it needs more than the box has, so
    // the icon height is zero either way.
    for (const auto height : { 15, 10 })
    {
        PathComboBox box;
        box.setPath (squareIcon());
        box.addItem ("Path", 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setBounds (0, 0, 60, height);
        EXPECT_EQ (box.getIconArea().getHeight(), 0.0f);
        EXPECT_TRUE (guitest::isBlank (guitest::snapshot (box))) << height;
    }

    PathComboBox noIcon;
    noIcon.addItem ("Path", 1);
    noIcon.setSelectedId (1, juce::dontSendNotification);
    noIcon.setBounds (0, 0, 60, 60);
    EXPECT_TRUE (guitest::isBlank (guitest::snapshot (noIcon))) << "no icon: no text either";
}

TEST_F (IconWidgets, PathComboBoxShowsItsItemInLowerCase)
{
    PathComboBox box;
    box.setPath (squareIcon());
    box.addItem ("Path", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    // White text is set so that the reference renders below, also drawn in white, can match pixel
    // for pixel.
    box.textColours[0] = juce::Colours::white;
    box.setBounds (0, 0, 80, 70);

    const auto image = guitest::snapshot (box);
    const auto textArea = box.getTextArea().toNearestInt();
    // The reference uses a 15 high font, centred and fitted into the box's own text area, so any
    // mismatch in font or place shows as differing pixels.
    const auto drawText = [&] (const juce::String& text)
    {
        return guitest::render (80, 70, [&] (juce::Graphics& g)
        {
            g.setFont (juce::Font (15.0f));
            g.setColour (juce::Colours::white);
            g.drawFittedText (text, textArea, juce::Justification::centred, 1);
        });
    };

    // Only pixels inside the text area are compared, which keeps the icon above out of the count.
    const auto differingPixels = [&] (const juce::Image& reference)
    {
        int count = 0;
        for (int y = textArea.getY(); y < textArea.getBottom(); ++y)
            for (int x = textArea.getX(); x < textArea.getRight(); ++x)
                count += image.getPixelAt (x, y) == reference.getPixelAt (x, y) ? 0 : 1;
        return count;
    };

    EXPECT_EQ (differingPixels (drawText ("path")), 0);
    // The capitalised form must differ, so a match with "path" proves the item text is shown in
    // lower case.
    EXPECT_GT (differingPixels (drawText ("Path")), 0);
}

TEST_F (IconWidgets, PureTextButtonHasOnlyItsTextAtTheToggleAlpha)
{
    PureTextButton button ("X");
    button.setBounds (0, 0, 40, 30);

    // The brightest pixel should be near alpha × 255: about 76.5 untoggled and 153 toggled, within
    // 2.
    for (const auto& [toggled, alpha] : { std::pair { false, 0.3f }, { true, 0.6f } })
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        const auto image = guitest::snapshot (button);
        int strongest = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                strongest = juce::jmax (strongest, (int) image.getPixelAt (x, y).getAlpha());

        EXPECT_NEAR (strongest, alpha * 255.0f, 2.0f) << toggled;
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "no background";
    }
}
