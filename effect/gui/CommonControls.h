#pragma once

#include "effect/dsp/PluginProcessor.h"
#include "effect/gui/FineTuneSlider.h"
#include "framework/gui/pad/LevelMeter.h"
#include "framework/gui/pad/LoudnessDisplay.h"

#include <memory>

/** The window's bottom strip: the input gain bar over its meter with the "INPUT" caption, the
    mix knob, the output gain bar over its meter and the loudness display, and the match button
    that names the output bar and, when clicked, moves the output gain so that the processed
    signal matches the input's loudness. The editor sets its look and feel and, on every timer
    tick, feeds the meters, the display and matchGainOffset. */
class CommonControls : public juce::Component
{
public:
    explicit CommonControls (VlxAudioProcessor&);
    ~CommonControls() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    VlxAudioProcessor& audioProcessor;

    juce::Label inputLabel;
    FineTuneSlider inputSlider;
    FineTuneSlider outputSlider;
    FineTuneSlider mixSlider;
    LevelMeter inputMeter;
    LevelMeter outputMeter;
    LoudnessDisplay loudnessDisplay;
    juce::TextButton matchButton { "Match" };

    /** dB that a match click adds to the output gain: the negated output-minus-input loudness
        difference, written by the editor's timer on every tick. */
    float matchGainOffset = 0.0f;

    std::unique_ptr<juce::SliderParameterAttachment> inputAttachment, outputAttachment, mixAttachment;

    float scale = 1.0f;
    float designWidth = 500.0f;

    static constexpr const char* inputCaption = "INPUT";
    static constexpr const char* outputCaption = "OUTPUT";
    static constexpr const char* matchCaption = "MATCH";

private:
    void showMatchOrOutput();
    void matchLoudness();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommonControls)
};
