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
        if (onPrepare)
            onPrepare();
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
    std::function<void()> onPrepare;
};

// Sets a parameter from its raw (unnormalised) value, as a host would.
inline void setRawParameter (OrvanEffectProcessor& p, const juce::String& id, float rawValue)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
}

// A host transport the tests can steer.
struct TestPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        if (bpm > 0.0)
            info.setBpm (bpm);
        info.setIsPlaying (playing);
        if (ppq >= 0.0)
            info.setPpqPosition (ppq);
        return info;
    }

    bool hasPosition = true, playing = false;
    double bpm = 120.0, ppq = -1.0;
};

// Runs whole blocks of a constant or generated signal through a processor.
struct BlockRunner
{
    OrvanEffectProcessor& processor;
    int blockSize;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    void run (int numBlocks, float value = 0.0f)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, buffer.getNumSamples());
            processor.processBlock (buffer, midi);
        }
    }
};

inline void setPath (OrvanEffectProcessor& p, const std::vector<juce::Point<float>>& points, int direction = 0, int rateMode = 0)
{
    p.modData.removeAllProperties (nullptr);
    p.modData.setProperty ("size", (int) points.size(), nullptr);
    for (size_t i = 0; i < points.size(); ++i)
    {
        p.modData.setProperty ("X" + juce::String ((int) i), points[i].x, nullptr);
        p.modData.setProperty ("Y" + juce::String ((int) i), points[i].y, nullptr);
    }
    p.modDirection = direction;
    p.modRateMode = rateMode;
    p.modSettingsChanged = true;
    p.generateModPath (direction == 3);
}
