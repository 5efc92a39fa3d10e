#pragma once

#include "effect/dsp/PluginProcessor.h"
#include "effect/gui/FineTuneSlider.h"
#include "framework/gui/BentoMenu.h"
#include "framework/gui/BentoMenuAttachment.h"

#include <array>
#include <memory>

/** The window's middle strip: the octave-mode selector, the size, decay and mod knobs with their
    captions and drop shadows (the decay knob framed by a faint ring), and the dynamics bar with
    its centred caption joined to it by a dashed line. Drawn by the shared look and feel; the
    attachments keep every control and its parameter in step both ways. */
class ParameterControls : public juce::Component
{
public:
    explicit ParameterControls (VlxAudioProcessor&);
    ~ParameterControls() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr float designWidth = 500.0f;
    static constexpr int numKnobs = 3;

    /** One knob of the strip: its parameter, caption, shadow size and drop, and whether its
        column is inset (design units). */
    struct KnobSettings
    {
        const char* parameterID;
        const char* caption;
        float shadowSide, shadowDrop;
        bool insetColumn;
        const char* tooltip;
    };
    static const std::array<KnobSettings, numKnobs> knobSettings;

    VlxAudioProcessor& audioProcessor;

    BentoMenu octaveSelector;
    std::unique_ptr<BentoMenuAttachment> octaveAttachment;

    std::array<FineTuneSlider, numKnobs> knobs;
    std::array<juce::Label, numKnobs> knobLabels;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, numKnobs> knobAttachments;
    std::array<juce::ImageComponent, numKnobs> knobShadows;

    FineTuneSlider dynamicSlider;
    std::unique_ptr<juce::SliderParameterAttachment> dynamicAttachment;

    juce::Rectangle<float> decayRing;
    juce::ColourGradient decayRingGradient;

    juce::Label dynamicLabel;

    /** The dashed connector from the dynamics caption to its bar, as paint draws it. */
    juce::Line<float> getConnectorLine() const;

private:
    /** The knob shadow as embedded; each shadow component shows a copy scaled to its size. */
    juce::Image knobShadowImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterControls)
};
