#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vkhost
{
/** A transport that plays from the start at a fixed tempo in 4/4, as a host's does; the host
    moves samplePosition on after every block. */
class RunningPlayHead : public juce::AudioPlayHead
{
public:
    RunningPlayHead() = default;
    RunningPlayHead (double bpmToUse, double rate) : bpm (bpmToUse), sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds ((double) samplePosition / sampleRate);
        info.setPpqPosition ((double) samplePosition / sampleRate * bpm / 60.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        return info;
    }

    double bpm = 120.0, sampleRate = 48000.0;
    juce::int64 samplePosition = 0;
};
} // namespace vkhost
