#pragma once

#include "effect/dsp/PluginProcessor.h"
#include "framework/gui/PathButton.h"
#include "framework/gui/PathComboBox.h"
#include "framework/gui/pad/XYPad.h"
#include "framework/gui/pad/XYPadMod.h"
#include "framework/gui/pad/XYValueDisplay.h"

#include <atomic>
#include <memory>

/** The glow and texture behind the pad. Drawn once into an image, since the dot above it
    repaints the same square fifty times a second. */
class PadBackground : public juce::Component
{
public:
    PadBackground();
    ~PadBackground() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Rebuilds the glow from innerColour and outerColour (nothing while the size is empty). */
    void updateGradient();

    juce::Rectangle<float> bounds;
    juce::Colour innerColour { juce::Colours::transparentWhite };
    juce::Colour outerColour { juce::Colours::transparentWhite };
    juce::ColourGradient gradient;
    std::unique_ptr<juce::Drawable> texture;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadBackground)
};

/** The upper panel of the window: the square XY area between two columns of three cells. The
    left column holds the modulation switch, the playback direction and the X caption with its
    value; the right one the speed, the rate mode and the Y caption with its value. While "modOn"
    is on the path editor shows, otherwise the pad. The direction and mode are no parameters:
    the editor's timer takes them when playbackSettingsChanged is raised. */
class MainControls : public juce::Component
{
public:
    enum ColourID
    {
        frameColour = 0,
        gradientInnerColour,
        gradientOuterColour,
        labelTextColour,
        guideColour,
        numColours
    };

    explicit MainControls (VlxAudioProcessor& processor);
    ~MainControls() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Reloads the path and the direction and mode selectors from the processor. */
    void resetControls();
    void setCustomColour (ColourID id, const juce::Colour& colour);
    void updateLabelTextColour();
    void drawEdgeButtons (juce::Graphics& g, juce::Rectangle<float> column, float cornerSize, float blockHeight, bool isLeft);

    juce::Colour getCustomColour (ColourID id) const noexcept { return colours[(size_t) id]; }

    VlxAudioProcessor& processor;
    float scale = 1.0f;
    float designWidth = 500.0f;
    juce::Rectangle<float> padArea;
    juce::Rectangle<float> leftColumn, rightColumn;
    bool modulationEnabled = true;

    XYValueDisplay valueDisplay;
    XYPadMod pathEditor;
    XYPad pad;
    PathComboBox directionSelector;
    PathComboBox speedSelector;
    PathComboBox modeSelector;
    PathButton modButton;
    juce::Label modCaption, playbackCaption, blendCaption;
    juce::Label speedCaption, modeCaption, toneCaption;
    juce::Label modStateLabel;
    juce::Label xValueLabel, yValueLabel;
    juce::Path xIcon, yIcon;

    std::unique_ptr<juce::ComboBoxParameterAttachment> modRateAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> modOnAttachment;
    std::unique_ptr<ParameterAttachmentX> xAttachment;
    std::unique_ptr<ParameterAttachmentY> yAttachment;

    std::array<juce::Colour, numColours> colours {};
    PadBackground background;
    std::unique_ptr<juce::Drawable> watermark;

    /** Raised when the direction or mode selector changes; the editor's timer exchanges it with false. */
    std::atomic<bool> playbackSettingsChanged { false };

private:
    void directionChanged();
    void modulationToggled();
    void buildGuides();

    // The dashed centre lines, built once per size: dash by dash they cost more to draw than
    // the rest of the panel, and the square beneath the dot repaints fifty times a second.
    juce::Path guides;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainControls)
};
