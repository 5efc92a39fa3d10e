/*
 * Scales two bars from a 107-unit design width in resized, turns each timer tick's peaks into a
 * level that rises at once and decays, and paints both bar backgrounds before the lit parts, whose
 * extent getLitBar keeps inside each bar.
 */
#include "framework/gui/pad/LevelMeter.h"

#include <cmath>

LevelMeter::LevelMeter() = default;
LevelMeter::~LevelMeter() = default;

void LevelMeter::resized()
{
    const auto width = (float) getWidth();
    // At 214 pixels wide the scale is 2, so the bars sit at y 9 and 15 and are each 4 high.
    scale = width / designWidth;
    const auto barHeight = juce::jmax (0.0f, 2.0f * scale);
    bars[0] = { 0.0f, 4.5f * scale, width, barHeight };
    bars[1] = { 0.0f, 7.5f * scale, width, barHeight };
}

juce::Rectangle<float> LevelMeter::getLitBar (int channel) const noexcept
{
    const auto& bar = bars[(size_t) juce::jlimit (0, 1, channel)];
    const auto shown = shownLevels[(size_t) juce::jlimit (0, 1, channel)];
    // A NaN fails both comparisons and lights nothing.
    const auto fraction = shown > 0.0f ? juce::jmin (shown, 1.0f) : 0.0f;
    return bar.withWidth (juce::jmax (0.0f, bar.getWidth() * fraction));
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto corner = 2.0f * scale;

    g.setColour (backgroundColour);
    for (const auto& bar : bars)
        g.fillRoundedRectangle (bar, corner);

    g.setColour (levelColour);
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto lit = getLitBar (channel);
        if (lit.getWidth() > 0.0f)
            g.fillRoundedRectangle (lit, corner);
    }
}

void LevelMeter::followPeaks (float leftPeak, float rightPeak)
{
    const float peaks[] = { leftPeak, rightPeak };
    for (size_t c = 0; c < 2; ++c)
    {
        const auto peak = std::isfinite (peaks[c]) ? std::abs (peaks[c]) : 0.0f;
        // With a level of 0.5 and a peak of 0.3 the level falls to 0.475, and its square root
        // lights about 69 % of the bar.
        levels[c] = levels[c] < peak ? peak : decayPerTick * levels[c];
        shownLevels[c] = juce::jmin (1.0f, std::sqrt (levels[c]));
    }
    repaint();
}
