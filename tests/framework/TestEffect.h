#pragma once

#include "framework/processor/PluginProcessorBase.h"

#include <functional>

// A minimal effect on the processor base: records its hook calls and, when asked, changes the
// oversampled block so that dry and wet can be told apart.
class TestEffect : public OrvanEffectProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void prepareProcessors (juce::dsp::ProcessSpec& spec) override
    {
        ++prepareCalls;
        lastSpec = spec;
    }

    void updateProcessors() override { ++updateCalls; }
    void resetProcessors() override {}

    void processAudioBlock (juce::dsp::AudioBlock<float>& block) override
    {
        ++processCalls;
        lastBlockSamples = (int) block.getNumSamples();
        if (wetGain != 1.0f)
            block.multiplyBy (wetGain);
        if (onProcess)
            onProcess (block);
    }

    using OrvanEffectProcessor::dryWetMixer;

    int prepareCalls = 0, updateCalls = 0, processCalls = 0, lastBlockSamples = 0;
    juce::dsp::ProcessSpec lastSpec {};
    float wetGain = 1.0f;
    std::function<void (juce::dsp::AudioBlock<float>&)> onProcess;
};

// Sets a parameter from its raw (unnormalised) value, as a host would.
inline void setRawParameter (OrvanEffectProcessor& p, const juce::String& id, float rawValue)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
}
