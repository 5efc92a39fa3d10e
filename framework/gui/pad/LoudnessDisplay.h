#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A thin horizontal bar from the 0 dB point of a -96..12 dB scale (skewed like the gain bars)
    to the output-minus-input loudness difference: right of the point when the processed signal
    is louder than the input, left when it is quieter. Draws nothing at 0 dB. The editor's timer
    writes the value (directly or through showDifference) and repaints it. */
class LoudnessDisplay : public juce::Component
{
public:
    LoudnessDisplay();
    ~LoudnessDisplay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One timer tick: when the difference differs from the shown value it is clamped to the
        scale, its position computed and the display repainted. Returns whether it changed.
        Infinities go to the scale's ends; a NaN (a broken measurement) shows as 0 dB. */
    bool showDifference (float differenceDb);

    /** The bar as paint draws it; empty when there is nothing to draw. */
    juce::Rectangle<int> getBar() const noexcept;

    static constexpr float designWidth = 107.0f;
    static constexpr float lowestDb = -96.0f, highestDb = 12.0f;

    float scale = 1.0f;
    juce::NormalisableRange<float> range { lowestDb, highestDb, 0.01f, 4.0f, false };
    float zeroProportion = range.convertTo0to1 (0.0f);
    float value = 0.0f;
    float proportion = zeroProportion;

    juce::Colour barColour { 0x5494a1ad };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessDisplay)
};
