#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The drawing style of the whole window. One instance per process, owned by LnFHelper;
    every length that follows the window's size goes through `scale`. */
class OrvanLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OrvanLookAndFeel();
    ~OrvanLookAndFeel() override = default;

    /** Pixels per design unit: the editor's width / 500, written on every resize. */
    float scale = 1.0f;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    juce::Path getTickShape (float height) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColourToUse) override;
    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** True when the slider's range is symmetric around zero, so its value arc grows from the centre. */
    static bool isBipolar (const juce::Slider&);

    /** The geometry of the horizontal bar, shared by drawing and by anyone who needs to hit it. */
    struct BarLayout
    {
        juce::Rectangle<float> frame, track;
        float thumbDiameter = 0.0f, travelStart = 0.0f, travel = 0.0f;
        juce::Point<float> thumbCentre;
    };
    BarLayout getBarLayout (juce::Rectangle<float> bounds, double proportion) const;

private:
    juce::TextLayout layoutTooltipText (const juce::String& text) const;

    void drawKnob (juce::Graphics&, juce::Rectangle<float> bounds, float sliderPos,
                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider&);
    void drawBar (juce::Graphics&, juce::Rectangle<float> bounds, juce::Slider&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvanLookAndFeel)
};
