#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace guitest
{
    /** Runs every message that is already queued (async value notifications, clicks). */
    void dispatchPendingMessages();

    /** Paints a component (and its children) into a fresh ARGB image at its own size. */
    juce::Image snapshot (juce::Component&);

    /** Runs a paint routine into a transparent ARGB image. */
    juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint);

    /** Number of pixels whose alpha exceeds the threshold. */
    int countOpaquePixels (const juce::Image&, int alphaThreshold = 0);

    /** Number of pixels inside the area whose colour is within tolerance of the wanted one (alpha included). */
    int countPixelsNear (const juce::Image&, juce::Rectangle<int> area, juce::Colour wanted, int tolerance);

    bool isBlank (const juce::Image&);
}
