/*
 * Paints only the button's text, in the look-and-feel's text-button font and the textColourOffId
 * colour. The alpha is 0.6 when toggled on, 0.5 under the mouse and 0.3 otherwise, and the pressed
 * state is ignored.
 */
#include "framework/gui/PureTextButton.h"

using namespace juce;

PureTextButton::PureTextButton() = default;

PureTextButton::PureTextButton (const String& nameAndText) : TextButton (nameAndText)
{
}

void PureTextButton::paintButton (Graphics& g, bool isMouseOverButton, bool)
{
    const auto alpha = getToggleState() ? 0.6f : (isMouseOverButton ? 0.5f : 0.3f);

    g.setFont (getLookAndFeel().getTextButtonFont (*this, getHeight()));
    g.setColour (findColour (TextButton::textColourOffId).withAlpha (alpha));
    g.drawText (getButtonText(), 0, 0, getWidth(), getHeight(), Justification::centred, false);
}
