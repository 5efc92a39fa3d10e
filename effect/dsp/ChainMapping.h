#pragma once

#include <array>
#include <atomic>

/** The arithmetic that turns the effect's parameter values into block settings, kept apart
    from the processor so every curve can be checked on its own against known values, and
    so the processor's audio-thread code reads as the order of calls it is. */
namespace chain
{
/** Octave mode bits: bit 0 switches the down delay on, bit 1 the up delay. */
enum OctaveMode : int
{
    downOnly = 1,
    upOnly = 2,
    downAndUp = 3
};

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

/** Which octave delays run. Until the first choice arrives only the up delay does. */
struct OctaveSwitch
{
    int mode = upOnly;
    bool upActive = true;
    bool downActive = false;

    /** Takes the mode a "8ve" choice picks; returns which delays must be cleared. */
    OctaveModeChange select (float choiceIndex) noexcept;
};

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

/** Raw values of the effect's parameters, as the host sets them. */
struct EffectParameterValues
{
    float octaveChoice = 1.0f;  // "8ve" choice index
    float blend = 0.0f;         // "blend", 0..100
    float tone = 0.0f;          // "tone", -100..100
    float size = 50.0f;         // "size", 0..100
    float decay = 50.0f;        // "decay", 0..100
    float mod = 50.0f;          // "mod", 0..100
    float dyn = 0.0f;           // "dyn", -100..100
};

/** Reads the raw values of "8ve", "blend", "tone", "size", "decay", "mod" and "dyn", in
    that order. A parameter that could not be found (null) keeps its value from previous, so
    the settings that depend on it stay as they are. */
EffectParameterValues readParameterValues (const std::array<std::atomic<float>*, 7>& raw,
                                           const EffectParameterValues& previous) noexcept;

struct PlateSettings
{
    float tankSize, earlySize;
    float tankDecay, tankDiffusion, inputDiffusion;
    float modDepth, modRate;
};

struct EchoSettings
{
    float feedback;
    float wetProportion;
    float modRateHz;
    float modDepth;
};

struct OctaveDelaySettings
{
    float upLfoDepth, upLfoRate, upTranspose;
    float downLfoDepth, downLfoRate, downTranspose;
};

/** Everything the chain takes from its parameters; what depends on tempo or on the pad
    position is worked out per block (tempoTimesFor, pitchFeedbackFor and the tones). */
struct ChainSettings
{
    float octaveChoice;
    float blend;        // 0..1, the pad's x while the path player is off
    float tone;         // -1..1
    float staticPadY;   // 0..1, the pad's y while the path player is off
    float mod;          // 0..1
    BeatPair beats;
    PlateSettings plate;
    EchoSettings echo;
    OctaveDelaySettings octaveDelays;
    float chorusWet;
    DynamicsTargets dynamics;
};

ChainSettings settingsFor (const EffectParameterValues& values) noexcept;

struct TempoTimes
{
    float pitchDelayMs;
    float echoDelaySamples;
};

/** The delay times the beat lengths come to at the host tempo; the echo counts samples at
    the chain's (oversampled) rate. */
inline TempoTimes tempoTimesFor (BeatPair beats, float secondsPerBeat, float chainSampleRate) noexcept
{
    return { beats.pitchDelayBeats * 1000.0f * secondsPerBeat, beats.echoDelayBeats * chainSampleRate * secondsPerBeat };
}

/** Feedback of both octave loops for the pad's blend x: more blend also means longer
    octave trails, the feedback rising from 0.25 to 0.5. (The pad's y sets the tone, through
    delayToneFor and reverbToneFor.) */
inline float pitchFeedbackFor (float blend) noexcept
{
    return 0.25f * blend * blend + 0.25f;
}

/** Release times (ms) of the dynamics' followers: the input's peak and RMS and the wet
    signal's peak, a fraction or multiple of a beat. */
struct FollowerReleases
{
    float inputPeakMs, inputRmsMs, wetPeakMs;
};

inline FollowerReleases followerReleasesFor (float secondsPerBeat) noexcept
{
    return { 1000.0f * secondsPerBeat * 0.5f, 1000.0f * secondsPerBeat, 2000.0f * secondsPerBeat };
}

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

/** The pad entry a sub-block starting at oversampledStart reads, within a pad buffer of
    padEntries (at least one). */
inline int padEntryFor (int oversampledStart, int oversamplingFactor, int padEntries) noexcept
{
    const auto index = padIndexFor (oversampledStart, oversamplingFactor);
    const auto last = padEntries - 1 > 0 ? padEntries - 1 : 0;
    return index < 0 ? 0 : (index > last ? last : index);
}
} // namespace chain
