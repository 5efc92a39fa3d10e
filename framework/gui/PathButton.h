#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A button drawn only as an icon, fitted inside margins given in design units. */
class PathButton : public juce::Button
{
public:
    PathButton();
    ~PathButton() override = default;

    /** The first icon ever given also serves as the pressed icon. */
    void setPath (const juce::Path& path);

    /** Takes effect at the next resized(), so call it before setting the bounds. */
    void setMargins (float left, float right, float top, float bottom);

    /** Sets the scale (height / 15) that the margins are multiplied by; call before setting the bounds. */
    void setFontHeight (float height);

    juce::Rectangle<float> getIconArea() const noexcept { return iconArea; }
    float getScale() const noexcept { return scale; }

    juce::Colour onColour { 0x8094a1ad };
    juce::Colour offColour { 0x4c94a1ad };
    juce::Colour overColour { 0x8094a1ad };

    void resized() override;
    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;

private:
    float scale = 1.0f;
    float fontHeight = 15.0f;
    float marginLeft = 0.0f, marginRight = 0.0f, marginTop = 0.0f, marginBottom = 0.0f;
    juce::Path iconPath, pressedPath;
    juce::Rectangle<float> iconArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathButton)
};

/** Fits a path into an area at the largest size that keeps its proportions, centred;
    leaves it as it is when the area or the path has no width or height. */
juce::Path fitPathInto (juce::Path path, juce::Rectangle<float> area);
