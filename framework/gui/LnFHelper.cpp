/*
 * Sets up the process-wide look and feel: the constructor fills its colour table for the widgets
 * the window uses, gives it the embedded typeface as the default sans-serif face, and only then
 * installs it as JUCE's default. The destructor uninstalls it, so the helper's lifetime bounds the
 * time during which JUCE can hand out a pointer to the member look and feel.
 */
#include "framework/gui/LnFHelper.h"

#include "framework/gui/EmbeddedArtwork.h"

namespace
{
    const juce::Colour textGrey { 0xff94a1ad };
    const juce::Colour baseAccent { 0xffec6a58 };
    const juce::Colour popupBackground { 0xff16171a };
}

LnFHelper::LnFHelper()
{
    using namespace juce;

    lnf.setColour (ResizableWindow::backgroundColourId, Colour (0xff0f1013));
    lnf.setColour (Label::textColourId, Colour (0x9994a1ad));
    lnf.setColour (Slider::rotarySliderFillColourId, baseAccent);
    lnf.setColour (Slider::rotarySliderOutlineColourId, Colour (0x1affffff));
    lnf.setColour (Slider::thumbColourId, textGrey);
    lnf.setColour (ToggleButton::tickColourId, baseAccent);
    lnf.setColour (DrawableButton::backgroundOnColourId, Colour (0x00ffffff));
    lnf.setColour (DrawableButton::backgroundColourId, Colour (0x00ffffff));
    lnf.setColour (TextButton::textColourOffId, textGrey);
    lnf.setColour (ComboBox::backgroundColourId, Colour (0x00000000));
    lnf.setColour (ComboBox::textColourId, Colour (0xcc94a1ad));
    lnf.setColour (ComboBox::arrowColourId, Colour (0xcc94a1ad));
    lnf.setColour (ComboBox::outlineColourId, Colour (0x1affffff));
    lnf.setColour (ComboBox::focusedOutlineColourId, Colour (0x26ffffff));
    lnf.setColour (PopupMenu::backgroundColourId, popupBackground);
    lnf.setColour (PopupMenu::textColourId, Colour (0x9994a1ad));
    lnf.setColour (PopupMenu::headerTextColourId, Colour (0xb294a1ad));
    // Highlighted popup rows use the popup background blended a tenth of the way toward the accent
    // colour, so a hovered row is only faintly tinted.
    lnf.setColour (PopupMenu::highlightedBackgroundColourId, popupBackground.interpolatedWith (baseAccent, 0.1f));
    lnf.setColour (PopupMenu::highlightedTextColourId, baseAccent);
    lnf.setColour (TextEditor::backgroundColourId, Colour (0x00000000));
    lnf.setColour (TextEditor::textColourId, Colour (0xcc94a1ad));
    lnf.setColour (TextEditor::highlightColourId, Colour (0xcc94a1ad));
    lnf.setColour (CaretComponent::caretColourId, Colour (0xcc94a1ad));
    lnf.setColour (TextEditor::highlightedTextColourId, Colour (0xff000000));
    lnf.setColour (TextEditor::outlineColourId, Colour (0x1affffff));
    lnf.setColour (TextEditor::focusedOutlineColourId, Colour (0x26ffffff));
    lnf.setColour (TextEditor::shadowColourId, Colour (0x00000000));
    lnf.setColour (TooltipWindow::textColourId, textGrey);

    // Set before installation so that text drawn through the default sans-serif face uses the
    // embedded typeface.
    lnf.setDefaultSansSerifTypeface (EmbeddedArtwork::createTypeface());
    // JUCE keeps a raw pointer to the member, which is valid only while this helper exists; that
    // is why the destructor resets the default.
    LookAndFeel::setDefaultLookAndFeel (&lnf);
}

LnFHelper::~LnFHelper()
{
    // JUCE must stop handing out this look and feel before it goes.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
