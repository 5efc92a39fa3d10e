#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button with no background: only its text, brighter under the mouse. */
class PureTextButton : public juce::TextButton
{
public:
    PureTextButton();
    explicit PureTextButton (const juce::String& nameAndText);
    ~PureTextButton() override = default;

    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PureTextButton)
};
