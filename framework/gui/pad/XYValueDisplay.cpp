/*
 * Lays out and paints the dot that marks the pad position. resized() scales the dot radius and
 * inset from the design width. Each paint() pushes the current position onto the front of the
 * trail and drops the oldest entry, then draws every non-empty entry with an alpha that falls by a
 * factor of 0.67 per step.
 */
#include "framework/gui/pad/XYValueDisplay.h"

#include <cmath>

using namespace juce;

XYValueDisplay::XYValueDisplay()
{
    // Fills the trail with trailLength empty rectangles, which paint() skips until real positions
    // push them out.
    trail.insertMultiple (0, {}, trailLength);
    setInterceptsMouseClicks (false, false);
}

XYValueDisplay::~XYValueDisplay() = default;

void XYValueDisplay::resized()
{
    scale = (float) getWidth() / designWidth;
    dotRadius = 4.5f * scale;

    const auto inset = 7.0f * scale;
    area = { inset, inset, jmax ((float) getWidth() - 2.0f * inset, 0.0f), jmax ((float) getHeight() - 2.0f * inset, 0.0f) };
}

void XYValueDisplay::paint (Graphics& g)
{
    // A non-finite position would reach the rasteriser as a non-finite rectangle.
    const auto px = std::isfinite (position.x) ? position.x : 0.0f;
    const auto py = std::isfinite (position.y) ? position.y : 0.0f;
    const auto centre = Point<float> (area.getX() + px * area.getWidth(), area.getY() + py * area.getHeight());

    trail.removeLast();
    trail.insert (0, Rectangle<float> (2.0f * dotRadius, 2.0f * dotRadius).withCentre (centre));

    float fade = 1.0f;
    for (const auto& dot : trail)
    {
        if (dot.getWidth() <= 0.0f || dot.getHeight() <= 0.0f)
            continue;

        const auto alpha = fade <= 0.0f ? 0 : (fade >= 1.0f ? 255 : roundToInt (fade * 255.0f));
        g.setColour (colour.withAlpha ((uint8) alpha));
        g.fillEllipse (dot);
        fade *= 0.67f;
    }
}
