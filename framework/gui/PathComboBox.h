#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A combo box drawn as an icon, with the selected item's text in lower case and a
    small arrow beneath it. Items, selection and the popup list are the base's. */
class PathComboBox : public juce::ComboBox
{
public:
    PathComboBox();
    ~PathComboBox() override = default;

    void setPath (const juce::Path& path);

    /** One icon per item index; indices outside the list show the first icon. */
    void setItemIcons (const juce::Array<juce::Path>& perItemIcons);

    /** Insets in plain pixels; take effect at the next resized(). */
    void setMargins (float left, float right, float top, float bottom);

    /** Text height in pixels; also sets the scale (height / 15). Call before setting the bounds. */
    void setFontHeight (float height);

    juce::Rectangle<float> getIconArea() const noexcept { return iconArea; }
    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }
    juce::Rectangle<float> getArrowArea() const noexcept { return arrowArea; }

    /** Icon colour: normal, under the mouse. */
    juce::Colour iconColours[2] { juce::Colour (0x26ffffff), juce::Colour (0x40ffffff) };
    /** Text and arrow colour: normal, under the mouse. The owner repaints after changing them. */
    juce::Colour textColours[2] { juce::Colour (0x66ec6a58), juce::Colour (0x99ec6a58) };

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int iconCount = 1;
    float marginLeft = 4.0f, marginRight = 4.0f, marginTop = 4.0f, marginBottom = 4.0f;
    juce::Array<juce::Path> icons { juce::Path() };
    juce::Rectangle<float> iconArea, textArea, arrowArea;
    float fontHeight = 15.0f;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathComboBox)
};
