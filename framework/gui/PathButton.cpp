/*
 * Draws a button as a vector path with no background: the path is scaled to fit the area left
 * after margins, which grow with the font height set on the button. fitPathInto does the fitting;
 * resized computes the area; paintButton chooses the pressed or normal path and a colour from
 * toggle state, hover and press.
 */
#include "framework/gui/PathButton.h"

using namespace juce;

Path fitPathInto (Path path, Rectangle<float> area)
{
    const auto bounds = path.getBounds();

    // Zero-sized areas or paths are returned untouched rather than fitted.
    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f && bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        path.applyTransform (path.getTransformToScaleToFit (area, true, Justification::centred));

    return path;
}

PathButton::PathButton() : Button (juce::String())
{
}

void PathButton::setPath (const Path& path)
{
    iconPath = path;

    // The pressed path takes this path only while still empty, so after the first call it keeps
    // whatever it holds.
    if (pressedPath.isEmpty())
        pressedPath = path;

    repaint();
}

void PathButton::setMargins (float left, float right, float top, float bottom)
{
    marginLeft = left;
    marginRight = right;
    marginTop = top;
    marginBottom = bottom;
    repaint();
}

void PathButton::setFontHeight (float height)
{
    fontHeight = height;
    // Margins are in units of a 15-pixel font: height 30 doubles them. Nothing is relaid out here;
    // the new scale applies at the next resized.
    scale = height / 15.0f;
}

void PathButton::resized()
{
    auto area = getLocalBounds().toFloat();
    // Each scaled margin is clamped to what remains, so oversized margins leave an empty area
    // instead of a negative one.
    area.removeFromLeft (jmin (marginLeft * scale, area.getWidth()));
    area.removeFromTop (jmin (marginTop * scale, area.getHeight()));
    area.removeFromRight (jmin (marginRight * scale, area.getWidth()));
    area.removeFromBottom (jmin (marginBottom * scale, area.getHeight()));
    iconArea = area;
}

void PathButton::paintButton (Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    // With no area or no path, nothing is drawn.
    if (iconArea.getWidth() <= 0.0f || iconArea.getHeight() <= 0.0f || iconPath.isEmpty())
        return;

    const auto icon = fitPathInto (isButtonDown ? pressedPath : iconPath, iconArea);

    // The on colour wins over hover and press whenever the toggle state is on.
    if (getToggleState())
        g.setColour (onColour);
    else
        g.setColour (isMouseOverButton || isButtonDown ? overColour : offColour);

    g.fillPath (icon);
}
