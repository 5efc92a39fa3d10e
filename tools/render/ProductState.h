#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Hosts that talk to the plug-in through its VST3 bundle reach the product's own state (the
// document a preset file holds) inside the VST3 wrapper's state. Shared by the offline host and
// the whole-plug-in benchmark.
namespace vkhost
{
// The product's own chunk inside a hosted VST3's state; other formats pass through unchanged.
struct ProductState
{
    static std::unique_ptr<juce::XmlElement> read (juce::AudioPluginInstance& plugin, std::unique_ptr<juce::XmlElement>& vst3)
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        vst3 = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

        if (vst3 == nullptr || ! vst3->hasTagName ("VST3PluginState"))
            return {};

        auto* component = vst3->getChildByName ("IComponent");
        if (component == nullptr)
            return {};

        juce::MemoryBlock chunk;
        chunk.fromBase64Encoding (component->getAllSubText());
        return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    }

    static void write (juce::AudioPluginInstance& plugin, juce::XmlElement& vst3, const juce::XmlElement& state)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (state, chunk);

        if (auto* component = vst3.getChildByName ("IComponent"))
        {
            component->deleteAllTextElements();
            component->addTextElement (chunk.toBase64Encoding());
        }

        // Without the controller's old state the controller follows the component's.
        vst3.deleteAllChildElementsWithTagName ("IEditController");

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (vst3, block);
        plugin.setStateInformation (block.getData(), (int) block.getSize());
    }
};

inline juce::XmlElement* extrasOf (juce::XmlElement& state)
{
    for (auto* child : state.getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("Extras"))
            return child;
    return nullptr;
}
} // namespace vkhost
