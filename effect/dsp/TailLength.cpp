#include "TailLength.h"
#include "ChainMapping.h"

#include <algorithm>
#include <cmath>

namespace chain
{
double tailSeconds (float decay, float size, float secondsPerBeat, float gainDb) noexcept
{
    // Settings from a damaged state read as their extremes rather than as a tail of NaN.
    const auto clamp01 = [] (float v) { return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 1.0f; };
    decay = clamp01 (decay);
    size = clamp01 (size);

    // The delays' longest times (their lines hold 4 s and 2 s) bound the tail at any tempo.
    constexpr double longestPitchDelay = 4.0, longestEcho = 2.0;
    const auto beats = beatsForSize (size);
    const bool tempoKnown = std::isfinite (secondsPerBeat) && secondsPerBeat > 0.0f;
    const auto pitchDelaySeconds = tempoKnown ? std::min ((double) beats.pitchDelayBeats * secondsPerBeat, longestPitchDelay) : longestPitchDelay;
    const auto echoSeconds = tempoKnown ? std::min ((double) beats.echoDelayBeats * secondsPerBeat, longestEcho) : longestEcho;

    constexpr double rangeDb = 100.0;
    constexpr double pitchLoopPasses = 8.0;
    const auto echoFeedback = 0.5 * decay;
    const auto echoPasses = echoFeedback > 0.0 ? rangeDb / (-20.0 * std::log10 (echoFeedback)) : 1.0;

    const auto plateSeconds = 1.0 + 6.0 * decay;
    const auto loopSeconds = std::max (pitchLoopPasses * pitchDelaySeconds, echoPasses * echoSeconds);

    const auto extraDb = std::isfinite (gainDb) ? std::max (0.0, (double) gainDb) : 24.0;
    return 1.25 * (plateSeconds + loopSeconds) * (rangeDb + extraDb) / rangeDb;
}
} // namespace chain
