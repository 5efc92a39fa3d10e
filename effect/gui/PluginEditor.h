#pragma once

#include "effect/dsp/PluginProcessor.h"
#include "effect/gui/CommonControls.h"
#include "effect/gui/MainControls.h"
#include "effect/gui/ParameterControls.h"
#include "framework/gui/AboutScreen.h"
#include "framework/gui/CommonControlLookAndFeel.h"
#include "framework/gui/LnFHelper.h"
#include "framework/gui/MainMenu.h"
#include "framework/gui/PresetControls.h"
#include "framework/gui/SavePresetWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** A tooltip window the user can silence: while hidden, no control shows its tip. */
class ToggleableTooltipWindow : public juce::TooltipWindow
{
public:
    ToggleableTooltipWindow() : juce::TooltipWindow (nullptr) {}

    juce::String getTipFor (juce::Component& c) override
    {
        return hidden ? juce::String() : juce::TooltipWindow::getTipFor (c);
    }

    bool hidden = false;
};

/** The plug-in's window: header (master switch, logo, preset bar, menu), the pad area, the
    parameter controls and the bottom strip, on a 500 x 685 design grid that scales with the
    window. A 20 ms timer is its only link to what the audio thread publishes. */
class VlxProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit VlxProcessorEditor (VlxAudioProcessor&);
    ~VlxProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The window's actions, as the header's controls call them.
    void toggleAboutScreen();
    void resetSize();
    void toggleTooltips();
    void openSaveWindow();
    void writePreset();

    VlxAudioProcessor& audioProcessor;

    juce::ImageComponent background;
    MainControls mainControls;
    ParameterControls parameterControls;
    CommonControls commonControls;
    juce::DrawableButton logoButton { "logo", juce::DrawableButton::ImageFitted };
    juce::ToggleButton masterButton;
    std::unique_ptr<juce::ButtonParameterAttachment> masterAttachment;
    MainMenu mainMenu;
    PresetControls presetControls;
    SavePresetWindow savePresetWindow;
    AboutScreen aboutScreen;
    ToggleableTooltipWindow tooltipWindow;
    juce::SharedResourcePointer<LnFHelper> lnfHelper;
    CommonControlLookAndFeel commonControlLookAndFeel;

    const int defaultHeight = 685;
    const int defaultWidth = 500;
    float scale = 1.0f;
    const float designHeight = 685.0f;
    const float designWidth = 500.0f;

private:
    /** The size the window should have: the fixed ratio within the limits, nearest to the given one. */
    juce::Rectangle<int> constrainedSize (juce::Rectangle<int> bounds) const;
    void layOut (int width, int height);
    void placeLogo (juce::Rectangle<int> box);

    bool correctionPending = false;
    juce::Image backgroundArtwork;
    juce::Rectangle<int> logoSize; // the artwork's own size

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VlxProcessorEditor)
};
