#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing style of the window's bottom strip: gain markers, the mix knob and bare
    text buttons. Each editor owns one; text still resolves through the default look
    and feel, so it keeps the window's typeface. */
class CommonControlLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CommonControlLookAndFeel();
    ~CommonControlLookAndFeel() override = default;

    /** Pixels per design unit, set with the editor's width / 500. */
    float scale = 1.0f;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** Centre of the knob's pointer dot, exposed so callers can hit-test it. */
    juce::Point<float> getKnobPointerCentre (juce::Rectangle<float> bounds, float angle) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommonControlLookAndFeel)
};
