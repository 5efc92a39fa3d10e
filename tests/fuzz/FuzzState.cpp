// Feeds arbitrary bytes to the host-state reader and arbitrary text to the preset loader, then
// plays a few blocks: nothing may crash, trip a sanitizer, or produce non-finite audio.
//
// The first byte picks the reader: 'C' or any other odd byte for a host chunk, 'P' or any other
// even byte for preset text.

#include "framework/processor/PluginProcessorBase.h"
#include "framework/processor/ProductFolders.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
class PassThroughEffect : public OrvanEffectProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void prepareProcessors (juce::dsp::ProcessSpec&) override {}
    void updateProcessors() override {}
    void resetProcessors() override {}
    void processAudioBlock (juce::dsp::AudioBlock<float>&) override {}
};

struct Harness
{
    Harness()
    {
        scratch = juce::File::createTempFile ("vk-fuzz");
        scratch.createDirectory();
        ProductFolders::redirectForTesting (scratch);
        processor = std::make_unique<PassThroughEffect>();
        processor->prepareToPlay (48000.0, 64);
        presetFile = scratch.getChildFile ("fuzz.twvp");
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::File scratch, presetFile;
    std::unique_ptr<PassThroughEffect> processor;
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;
};

Harness& harness()
{
    static Harness h;
    return h;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;

    auto& h = harness();
    auto& p = *h.processor;

    const bool asChunk = data[0] == 'C' || (data[0] != 'P' && (data[0] & 1) == 1);

    if (asChunk)
    {
        p.setStateInformation (data + 1, (int) size - 1);
    }
    else
    {
        h.presetFile.replaceWithData (data + 1, size - 1);
        p.loadPreset (h.presetFile);
    }

    // Bound what a state may ask for so that one input cannot make the next one slow.
    if (p.oversamplingIndex != 0)
    {
        p.oversamplingIndex = 0;
        p.updateOversampler();
    }

    for (int b = 0; b < 3; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                h.buffer.setSample (ch, i, 0.25f * (float) ((i + b) % 7) - 0.75f);
        p.processBlock (h.buffer, h.midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                if (! std::isfinite (h.buffer.getSample (ch, i)))
                    std::abort();
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    return 0;
}
