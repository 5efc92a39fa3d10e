#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Turns a parameter change on any thread into one raised flag; the audio thread takes the
// flag back with an exchange and reads the values itself at the start of its next block.
struct ParameterListener : public juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged (const juce::String&, float) override { changed.store (true); }

    std::atomic<bool> changed { false };
};
