#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The About overlay: the large logo, the version with the format the plug-in runs as, the
    credits and the maker's logo. Any click on it hides it. */
class AboutScreen : public juce::Component
{
public:
    AboutScreen();
    ~AboutScreen() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** " vst3", " au", " aax", " sa", or " ERROR" for any other way of running. */
    static juce::String formatWordFor (juce::AudioProcessor::WrapperType);

    std::unique_ptr<juce::Drawable> largeLogo;
    std::unique_ptr<juce::Drawable> makerLogo;
    float largeLogoHeight = 0.0f;
    juce::Label versionLabel;
    juce::Label creditsLabel;
    float scale = 1.0f;
    juce::Colour backgroundColour { 0xff0f1013 };
    juce::String formatWord;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutScreen)
};
