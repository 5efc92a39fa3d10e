/*
 * Maps mouse positions on the pad to two 0..1 coordinates, with Y inverted so the bottom edge is
 * 0, and draws the point's ring at those coordinates, fully opaque only while a button is held.
 * Each axis attachment listens to its juce::Value and passes pad edits to its parameter as
 * gestures. It also passes parameter changes back into the pad's float coordinate and Value. The
 * updatingFromParameter flag is set while such a change is being written.
 */
#include "framework/gui/pad/XYPad.h"

#include <cmath>

using namespace juce;

XYPad::XYPad() = default;
XYPad::~XYPad() = default;

void XYPad::resized()
{
    scale = (float) getWidth() / designWidth;
    pointRadius = 7.0f * scale;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The area is inset by the radius so the whole ring stays inside the bounds; a pad narrower or
    // lower than the ring gets an empty area.
    area = { pointRadius, pointRadius, jmax (w - 2.0f * pointRadius, 0.0f), jmax (h - 2.0f * pointRadius, 0.0f) };
}

void XYPad::pointToValues (Point<float> position)
{
    // An empty area would divide by zero below, so the point keeps its last place.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    x = jlimit (0.0f, 1.0f, (position.x - area.getX()) / area.getWidth());
    xValue = (double) x;

    // For a 380 by 380 pad the area spans y 7 to 373, so a press at y 7 gives Y = 1 and one at y
    // 373 gives 0.
    y = jlimit (0.0f, 1.0f, 1.0f - (position.y - area.getY()) / area.getHeight());
    yValue = (double) y;
}

void XYPad::mouseDown (const MouseEvent& e)
{
    // The second press of a double click would otherwise move the point a second time.
    if (e.getNumberOfClicks() <= 1)
        pointToValues (e.getPosition().toFloat());

    repaint();
}

void XYPad::mouseDrag (const MouseEvent& e)
{
    pointToValues (e.getPosition().toFloat());
    repaint();
}

void XYPad::mouseMove (const MouseEvent&)
{
    repaint();
}

void XYPad::mouseUp (const MouseEvent&)
{
    repaint();
}

void XYPad::paint (Graphics& g)
{
    if (area.isEmpty())
        return;

    const auto ring = Rectangle<float> (2.0f * pointRadius, 2.0f * pointRadius)
                          .withCentre ({ area.getX() + x * area.getWidth(), area.getY() + (1.0f - y) * area.getHeight() });

    // Mouse down and up both repaint, so the ring switches between full and three-quarter opacity
    // as the button is pressed and released.
    g.setColour (colour.withAlpha (isMouseButtonDown() ? 1.0f : 0.75f));
    g.drawEllipse (ring.reduced (1.25f), 1.25f);
}

//==============================================================================
XYPadAxisAttachment::XYPadAxisAttachment (RangedAudioParameter& parameter, XYPad& p, Value& value,
                                          float& coordinate, UndoManager* undoManager)
    : pad (p),
      attachment (parameter, [this] (float v) { parameterChanged (v); }, undoManager),
      range (parameter.getNormalisableRange()),
      padValue (value),
      padCoordinate (coordinate)
{
    updatingFromParameter = false;
    // Runs parameterChanged with the parameter's current value, so the pad starts where the
    // parameter is.
    attachment.sendInitialUpdate();
    padValue.addListener (this);
}

XYPadAxisAttachment::~XYPadAxisAttachment()
{
    padValue.removeListener (this);
}

void XYPadAxisAttachment::valueChanged (Value& value)
{
    if (updatingFromParameter)
        return;

    const auto proportion = (double) value.getValue();

    if (! std::isfinite (proportion))
        return;

    // With a linear parameter range of 0 to 100, a proportion of 0.25 sets 25, and 1.7 is first
    // clamped to 1 and sets 100.
    attachment.setValueAsCompleteGesture (range.convertFrom0to1 (jlimit (0.0f, 1.0f, (float) proportion)));
}

void XYPadAxisAttachment::parameterChanged (float newValue)
{
    const auto wasUpdating = updatingFromParameter;
    updatingFromParameter = true;

    // Puts the flag back also when a value listener throws.
    struct Restore
    {
        bool& flag;
        bool state;
        ~Restore() { flag = state; }
    } restore { updatingFromParameter, wasUpdating };

    const auto proportion = jlimit (0.0f, 1.0f, range.convertTo0to1 (newValue));
    // jlimit returns a NaN unchanged, so the finiteness check has to come after the clamp.
    if (! std::isfinite (proportion))
        return;

    padCoordinate = proportion;
    padValue = (double) proportion;
}
