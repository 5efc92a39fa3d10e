#include "effect/gui/CommonControls.h"

#include <cmath>

namespace
{
    std::unique_ptr<juce::SliderParameterAttachment> attach (juce::AudioProcessorValueTreeState& state,
                                                             const juce::String& parameterID, juce::Slider& slider)
    {
        if (auto* parameter = state.getParameter (parameterID))
            return std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, nullptr);
        return nullptr;
    }

    void hideTextBox (juce::Slider& slider)
    {
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 1, 1);
    }
}

CommonControls::CommonControls (VlxAudioProcessor& processor)
    : audioProcessor (processor)
{
    inputLabel.setText (inputCaption, juce::dontSendNotification);
    inputLabel.setJustificationType (juce::Justification::centred);

    for (auto* bar : { &inputSlider, &outputSlider })
    {
        bar->setSliderStyle (juce::Slider::RotaryHorizontalDrag);
        hideTextBox (*bar);
    }
    mixSlider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    hideTextBox (mixSlider);

    auto& state = audioProcessor.valueTreeState;
    inputAttachment = attach (state, "mainIn", inputSlider);
    outputAttachment = attach (state, "mainOut", outputSlider);
    mixAttachment = attach (state, "mix", mixSlider);

    matchButton.setButtonText (outputCaption);
    matchButton.onStateChange = [this] { showMatchOrOutput(); };
    matchButton.onClick = [this] { matchLoudness(); };

    inputSlider.attachLabel (&inputLabel);
    outputSlider.attachLabel (&matchButton);

    inputSlider.setTextValueSuffix ("dB");
    outputSlider.setTextValueSuffix ("dB");

    inputSlider.setTooltip ("INPUT GAIN :  Controls the gain of the signal before any processing.");
    outputSlider.setTooltip ("OUTPUT GAIN :  Controls the gain of the signal after it is processed.");
    mixSlider.setTooltip ("MIX :  Controls the blend between the input signal and the output signal.");
    matchButton.setTooltip ("MATCH LOUDNESS :  Click to set the OUTPUT GAIN to a setting that tries to match the output level to the input level.");

    // Back to front: each gain bar lies over its meter, the output meter over the display.
    for (auto* child : std::initializer_list<juce::Component*> { &inputLabel, &loudnessDisplay, &inputMeter, &outputMeter,
                                                                 &matchButton, &inputSlider, &outputSlider, &mixSlider })
        addAndMakeVisible (child);
}

CommonControls::~CommonControls() = default;

void CommonControls::paint (juce::Graphics&)
{
    // The window's background shows through.
}

void CommonControls::resized()
{
    const auto width = getWidth();
    scale = (float) width / designWidth;
    const auto r = [this] (float designUnits) { return juce::roundToInt (designUnits * scale); };

    const auto knob = r (32.0f);
    mixSlider.setBounds (width / 2 - knob / 2, 0, knob, knob);

    const juce::Rectangle<int> inputBar (r (54.0f), r (17.0f), r (107.0f), r (15.0f));
    inputSlider.setBounds (inputBar);
    inputMeter.setBounds (inputBar);

    const juce::Rectangle<int> outputBar (r (331.0f), r (17.0f), r (107.0f), r (15.0f));
    outputSlider.setBounds (outputBar);
    outputMeter.setBounds (outputBar);
    loudnessDisplay.setBounds (outputBar);

    inputLabel.setFont (juce::Font (14.0f * scale));
    inputLabel.setBounds (r (9.0f), 0, r (45.0f), getHeight());

    matchButton.setBounds (r (331.0f) + r (107.0f), r (17.0f), r (42.0f), r (15.0f));
}

void CommonControls::showMatchOrOutput()
{
    const juce::String text (matchButton.isDown() || matchButton.isOver() ? matchCaption : outputCaption);
    if (matchButton.getButtonText() != text)
    {
        matchButton.setButtonText (text);
        matchButton.repaint();
    }
}

void CommonControls::matchLoudness()
{
    // A broken measurement must not turn the output gain into NaN or throw it to a range end;
    // the meters still start afresh, which is what clears such a reading.
    if (std::isfinite (matchGainOffset))
    {
        // A click that cannot move the gain by a step (nothing measured yet, or the gain
        // already at a range end) sends the host nothing; the slider itself holds the value to
        // the parameter's range and steps.
        const auto current = outputSlider.getValue();
        const auto target = juce::jlimit (outputSlider.getMinimum(), outputSlider.getMaximum(), current + (double) matchGainOffset);

        if (std::abs (target - current) >= juce::jmax (0.5 * outputSlider.getInterval(), 1.0e-9))
        {
            // One gesture for the host, as if the bar had been dragged there; the value must
            // reach the attachment before the gesture closes, so it is sent at once.
            const juce::Slider::ScopedDragNotification gesture (outputSlider);
            outputSlider.setValue (target, juce::sendNotificationSync);
        }
    }

    audioProcessor.loudnessResetRequested.exchange (true);
}
