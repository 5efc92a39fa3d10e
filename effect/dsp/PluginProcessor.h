#pragma once

#include "framework/processor/PluginProcessorBase.h"

// The effect: octave delays, diffusion, chorus, echo and plate reverb on top of the framework.
class VlxAudioProcessor : public OrvanEffectProcessor
{
public:
    VlxAudioProcessor();
    ~VlxAudioProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;

    void prepareProcessors (juce::dsp::ProcessSpec& spec) override;
    void updateProcessors() override;
    void resetProcessors() override;
    void processAudioBlock (juce::dsp::AudioBlock<float>& block) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VlxAudioProcessor)
};
