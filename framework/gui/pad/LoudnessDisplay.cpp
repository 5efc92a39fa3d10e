#include "framework/gui/pad/LoudnessDisplay.h"

#include <cmath>

namespace
{
    // Equal within float's resolution of the larger magnitude; values that are not finite
    // count as equal only when they are the same.
    bool sameReading (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;
        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
            || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
    }
}

LoudnessDisplay::LoudnessDisplay() = default;
LoudnessDisplay::~LoudnessDisplay() = default;

void LoudnessDisplay::resized()
{
    scale = (float) getWidth() / designWidth;
}

bool LoudnessDisplay::showDifference (float differenceDb)
{
    if (std::isnan (differenceDb))
        differenceDb = 0.0f;

    // Compared after clamping, so a difference parked beyond the scale (the processor's floor
    // of -100 dB) does not repaint on every tick.
    const auto clamped = juce::jlimit (lowestDb, highestDb, differenceDb);
    if (sameReading (clamped, value))
        return false;

    value = clamped;
    proportion = range.convertTo0to1 (value);
    repaint();
    return true;
}

juce::Rectangle<int> LoudnessDisplay::getBar() const noexcept
{
    // Written from outside: keep whatever arrives on the scale, and a NaN at the zero point.
    const auto shown = std::isnan (proportion) ? zeroProportion : juce::jlimit (0.0f, 1.0f, proportion);
    if (juce::approximatelyEqual (shown, zeroProportion))
        return {};

    const auto width = (float) getWidth();
    const auto h = (int) (2.0f * scale);
    const auto y = (getHeight() - h) / 2;
    const auto lo = juce::jmin (zeroProportion, shown);
    const auto extent = juce::jmax (zeroProportion, shown) - lo;
    return { juce::roundToInt (width * lo), y, juce::roundToInt (width * extent), h };
}

void LoudnessDisplay::paint (juce::Graphics& g)
{
    const auto bar = getBar();
    if (bar.isEmpty())
        return;

    g.setColour (barColour);
    g.fillRect (bar);
}
