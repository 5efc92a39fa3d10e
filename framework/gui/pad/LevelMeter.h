#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** Two thin horizontal bars, left channel above right, whose lit length follows a signal's peak.
    It lies beneath a gain bar of the bottom strip and holds only what it draws: the editor's timer
    writes the levels (directly or through followPeaks) and repaints it. */
class LevelMeter : public juce::Component
{
public:
    LevelMeter();
    ~LevelMeter() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One timer tick: each channel jumps up to a higher peak at once and otherwise falls by
        5 %; the lit fraction is the square root of that amplitude, so 0.25 lights half the bar
        and 1.0 or more all of it. A peak that is not a finite number counts as silence. Repaints. */
    void followPeaks (float leftPeak, float rightPeak);

    static constexpr float designWidth = 107.0f;
    static constexpr float decayPerTick = 0.95f;

    std::array<float, 2> levels { 0.0f, 0.0f };
    std::array<float, 2> shownLevels { 0.0f, 0.0f };
    float scale = 1.0f;
    std::array<juce::Rectangle<float>, 2> bars;
    juce::Colour backgroundColour { 0x1af97b53 };
    juce::Colour levelColour { 0xff94a1ad };

    /** The lit part of a channel's bar as paint draws it: grows from the left end and never
        leaves the bar, whatever was written into shownLevels. */
    juce::Rectangle<float> getLitBar (int channel) const noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
