/*
 * Supplies the bottom strip's drawing. The constructor sets the palette. Text buttons draw no
 * background and take a font sized by scale. drawRotarySlider draws a bar marker or a knob,
 * depending on the slider's style. Every size is in design units times scale, read at paint time,
 * so drawing follows whatever scale holds then.
 */
#include "framework/gui/CommonControlLookAndFeel.h"

using namespace juce;

CommonControlLookAndFeel::CommonControlLookAndFeel()
{
    setColour (ResizableWindow::backgroundColourId, Colours::black.interpolatedWith (Colour (0xff808080), 0.5f));
    setColour (Slider::thumbColourId, Colour (0xfff97b53));
    setColour (Label::textColourId, Colour (0xff3c404c));
    setColour (TextButton::textColourOffId, Colour (0xff3c404c));
    setColour (TextButton::textColourOnId, Colour (0xff3c404c));
}

void CommonControlLookAndFeel::drawButtonBackground (Graphics&, Button&, const Colour&, bool, bool)
{
    // Buttons in the strip are text only.
}

Font CommonControlLookAndFeel::getTextButtonFont (TextButton&, int)
{
    return Font (14.0f * scale);
}

Point<float> CommonControlLookAndFeel::getKnobPointerCentre (Rectangle<float> bounds, float angle) const
{
    const auto d = jmin (bounds.getWidth(), bounds.getHeight());
    const auto centre = bounds.getCentre();
    // The pointer sits a margin inside the knob's radius. For d = 40 at scale 1 it is (40 - 1 - 8)
    // * 0.5 - 2 = 13.5 from the centre. Angle 0 points straight up and larger angles turn
    // clockwise.
    const auto distance = jmax (d - 1.0f - 8.0f * scale, 0.0f) * 0.5f - 2.0f * scale;
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

void CommonControlLookAndFeel::drawRotarySlider (Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float rotaryStartAngle, float rotaryEndAngle, Slider& slider)
{
    const auto s = scale;
    const auto thumb = slider.findColour (Slider::thumbColourId);

    // Any style other than RotaryVerticalDrag is drawn as a gain-bar marker.
    if (slider.getSliderStyle() != Slider::RotaryVerticalDrag)
    {
        // The gain bars: only the marker; the level display behind it belongs to the meter.
        const auto m = 3.0f * s;
        // The marker travels the width less its own, so at sliderPos 1 its right edge meets the
        // bar's end. With a width of 200 at scale 1, left runs from 0 to 197.
        const auto left = (float) x + sliderPos * ((float) width - m);

        g.setColour (thumb.withAlpha ((uint8) 0x1a));
        g.fillRoundedRectangle (left, (float) y, m, (float) height, s);

        g.setColour (thumb.withAlpha ((uint8) 0x4c));
        g.drawRoundedRectangle (left + 0.5f * s, (float) y + 0.5f * s, jmax (m - s, 0.0f),
                                jmax ((float) height - s, 0.0f), s, s);
        return;
    }

    const auto bounds = Rectangle<int> (x, y, width, height).toFloat();
    const auto d = jmin (bounds.getWidth(), bounds.getHeight());
    // The knob is drawn in the largest square centred in the bounds, so wide or tall bounds never
    // stretch it into an ellipse.
    const auto square = Rectangle<float> (d, d).withCentre (bounds.getCentre());
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // End marks sit in the square's bottom corners, below where the travel starts and stops.
    const auto mark = 3.0f * s;
    g.setColour (Colours::white.withAlpha ((uint8) 0x33));
    g.fillEllipse (square.getX(), square.getBottom() - mark, mark, mark);
    g.fillEllipse (square.getRight() - mark, square.getBottom() - mark, mark, mark);

    g.setColour (Colour (0xff1b2021));
    g.fillEllipse (square);

    // The rim is 1 pixel smaller than the square, so its 1-pixel stroke stays inside the knob's
    // area.
    const auto rimSide = jmax (d - 1.0f, 0.0f);
    g.setColour (Colours::white.withAlpha ((uint8) 0x1a));
    g.drawEllipse (square.withSizeKeepingCentre (rimSide, rimSide), 1.0f);

    const auto dot = 4.0f * s;
    g.setColour (thumb);
    // The dot uses the same centre that getKnobPointerCentre gives callers for hit-testing, so the
    // two cannot drift apart.
    g.fillEllipse (Rectangle<float> (dot, dot).withCentre (getKnobPointerCentre (bounds, angle)));
}
