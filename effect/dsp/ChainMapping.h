#pragma once

#include <array>

/** The arithmetic that turns the effect's parameter values into block settings, kept apart
    from the processor so every curve can be checked on its own against known values, and
    so the processor's audio-thread code reads as the order of calls it is. */
namespace chain
{
/** Octave mode bits: bit 0 switches the down delay on, bit 1 the up delay. */
struct OctaveModeChange
{
    bool upActive = true;
    bool downActive = false;
    bool resetUp = false;
    bool resetDown = false;
};

/** What a new octave mode does, given the mode in force. An unchanged mode changes
    nothing; a change resets only the delay that the new mode switches off. */
OctaveModeChange changeOctaveMode (int currentMode, int newMode, bool upActive, bool downActive) noexcept;

/** Octave mode bits for a "8ve" choice index ("down", "down & up", "up"). */
int octaveModeForChoice (float choiceIndex) noexcept;

struct BeatPair
{
    float pitchDelayBeats;
    float echoDelayBeats;
};

/** Beat lengths of the pitch delays and the echo picked by size 0..1. */
BeatPair beatsForSize (float size) noexcept;

/** How far (in semitones) both pitch delays sit inside the octave for mod 0..1. */
float octaveDetune (float mod) noexcept;

struct DynamicsTargets
{
    float duck;
    float gate;
};

/** Duck and gate amounts for dyn −1..1; at most one of them is non-zero. */
DynamicsTargets dynamicsTargetsFor (float dyn) noexcept;

/** Gain a gate of amount g applies at envelope e: quiet input is pulled down by up to g,
    never boosted. */
inline float gateGain (float g, float envelope) noexcept
{
    const auto opening = 1.5f * envelope;
    return (1.0f - g) + g * (opening < 0.0f ? 0.0f : (opening > 1.0f ? 1.0f : opening));
}

/** Gain the ducker applies to the wet signal at input envelope e: loud input lowers it to
    1 − 0.75 duck, silence lifts it to 1 + 0.25 duck. */
inline float duckGain (float duck, float envelope) noexcept
{
    const auto e = envelope < 0.0f ? 0.0f : (envelope > 1.0f ? 1.0f : envelope);
    return 0.25f * duck + 1.0f - e * duck;
}

struct DelayTone
{
    float highpassHz;
    float upLowpassHz;
    float downLowpassHz;
};

/** Loop filters of the two pitch delays for tone y in −1..1. */
DelayTone delayToneFor (float y) noexcept;

struct ReverbTone
{
    float tankDamping;
    float tankHighpassHz;
    float lowCutHz;
    float highCutHz;
};

/** Tank damping, tank high-pass and plate band for tone y in −1..1. */
ReverbTone reverbToneFor (float y) noexcept;

/** Length of the sub-block that starts at start in a block of numSamples. While the pad
    moves the chain works in short sub-blocks so the tone and blend follow it closely;
    otherwise the whole block is one sub-block. */
inline int subBlockLength (int start, int numSamples, bool modulationOn, int subBlockSize) noexcept
{
    if (! modulationOn || numSamples < 2 * subBlockSize)
        return numSamples - start;

    const auto remaining = numSamples - start;
    return remaining < subBlockSize ? remaining : subBlockSize;
}

/** The pad buffer holds one entry per host sample; the chain runs oversampled. */
inline int padIndexFor (int oversampledStart, int oversamplingFactor) noexcept
{
    return oversamplingFactor > 1 ? oversampledStart / oversamplingFactor : oversampledStart;
}
} // namespace chain
