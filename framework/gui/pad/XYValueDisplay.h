#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The pad position that the audio thread really uses, drawn as a dot with a fading trail of its
    15 previous positions. It lies over the pad and the path editor with the same bounds and lets
    every mouse event through to them. The owner writes `position` and repaints; every paint adds
    one entry to the trail, whatever caused it. */
class XYValueDisplay : public juce::Component
{
public:
    XYValueDisplay();
    ~XYValueDisplay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int trailLength = 16;

    /** 0..1 in both axes, x = 0 at the left and y = 0 at the top edge of `area`. */
    juce::Point<float> position;
    float dotRadius = 4.5f;
    float scale = 1.0f;
    /** The same design width as the pad, so the dot sits on the pad's point for equal values. */
    float designWidth = 380.0f;
    juce::Colour colour { juce::Colours::lightgrey };
    /** Where the dot's centre can lie: the bounds less 7 design units on every side. */
    juce::Rectangle<float> area;
    /** The dot's last rectangles, newest first; empty ones are not drawn. */
    juce::Array<juce::Rectangle<float>> trail;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYValueDisplay)
};
