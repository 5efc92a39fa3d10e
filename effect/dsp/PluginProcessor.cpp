#include "effect/dsp/PluginProcessor.h"

VlxAudioProcessor::VlxAudioProcessor()
{
    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
}

VlxAudioProcessor::~VlxAudioProcessor() = default;

juce::AudioProcessorEditor* VlxAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void VlxAudioProcessor::prepareProcessors (juce::dsp::ProcessSpec&) {}

void VlxAudioProcessor::updateProcessors() {}

void VlxAudioProcessor::resetProcessors() {}

void VlxAudioProcessor::processAudioBlock (juce::dsp::AudioBlock<float>&) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VlxAudioProcessor();
}
