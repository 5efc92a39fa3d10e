#include "framework/processor/ModPathPlayer.h"
#include "framework/processor/AvxClones.h"

#include <cmath>

PathDirection pathDirectionFrom (int value) noexcept
{
    return value >= 0 && value <= 3 ? static_cast<PathDirection> (value) : PathDirection::forward;
}

PathRateMode pathRateModeFrom (int value) noexcept
{
    return value == 0 ? PathRateMode::wholePath : PathRateMode::onePoint;
}

//==============================================================================
void ModPathPlayer::stage (const juce::ValueTree& modData, bool closeLoop)
{
    const auto n = (int) modData.getProperty ("size", 0);
    const auto total = closeLoop ? n + 1 : n;
    const auto m = total < 1 ? 0 : juce::jmin (total, maxPoints);

    stagingPath.clear();
    stagingPath.preallocateSpace (3 * m);

    // A damaged preset may carry text that reads as NaN or infinity; such a coordinate would
    // poison the pad position and with it the audio, so it reads as 0 like a missing one.
    auto readCoordinate = [&modData] (const juce::String& name)
    {
        const auto value = (float) (double) modData.getProperty (name, 0.0);
        return std::isfinite (value) ? value : 0.0f;
    };

    auto readPoint = [&readCoordinate] (int index)
    {
        return juce::Point<float> (readCoordinate ("X" + juce::String (index)), readCoordinate ("Y" + juce::String (index)));
    };

    if (m >= 1 && n >= 1)
    {
        stagingPoints[0] = readPoint (0);
        stagingPath.startNewSubPath (stagingPoints[0]);

        for (int i = 1; i < m; ++i)
        {
            stagingPoints[(size_t) i] = readPoint (i % n);
            stagingPath.lineTo (stagingPoints[(size_t) i]);
        }
    }

    stagingPointCount.store (n >= 1 ? m : 0);
}

juce::Point<float> ModPathPlayer::getStagingPoint (int index) const noexcept
{
    return stagingPoints[(size_t) juce::jlimit (0, maxPoints - 1, index)];
}

//==============================================================================
void ModPathPlayer::prepare (double hostSampleRate) noexcept
{
    modPhase = 0.0f;

    // One-pole smoother of the pad position with a 500 Hz corner.
    const auto d = std::tan (500.0 * juce::MathConstants<double>::pi / hostSampleRate);
    padSmoothing = (float) (d / (1.0 + d));
}

void ModPathPlayer::takeOverStagingPath() noexcept
{
    audioPointCount = stagingPointCount.load();
    // A swap, not a move: the audio thread must not free memory. The message thread clears
    // the staging path (keeping its storage) when it builds the next one.
    audioPath.swapWithPath (stagingPath);
    audioPoints = stagingPoints;
}

void ModPathPlayer::setModes (int modDirection, int modRateMode) noexcept
{
    audioModDirection = modDirection;
    audioModRateMode = modRateMode;
}

void ModPathPlayer::beginBlock (bool modPositionSync) noexcept
{
    syncThisBlock = modPositionSync;
    // Only rate mode 1 spans the links; any other mode, 0 or not, has a phase range of 1.
    phaseLength = audioModRateMode == (int) PathRateMode::onePoint ? (float) (audioPointCount - 1) : 1.0f;
}

void ModPathPlayer::transportStarted() noexcept
{
    if (! syncThisBlock)
        modPhase = 0.0f;
}

void ModPathPlayer::setCycleLength (float cycleSeconds, double hostSampleRate) noexcept
{
    phaseIncrement = (float) (1.0 / ((double) cycleSeconds * hostSampleRate));

    // Back and forth a link at a time covers every link twice a cycle.
    if (audioModRateMode == (int) PathRateMode::onePoint && audioModDirection == (int) PathDirection::backAndForth)
        phaseIncrement *= 0.5f;
}

void ModPathPlayer::moveToSongPosition (double ppq, float beatsPerCycle) noexcept
{
    // With fewer than two points there is no link to play; keep the phase where it is.
    if (! syncThisBlock || ! (phaseLength > 0.0f))
        return;

    modPhase = std::fmod ((float) ppq / beatsPerCycle, phaseLength);

    // A position past float's range still has its place on the path.
    if (! std::isfinite (modPhase))
        modPhase = (float) std::fmod (ppq / (double) beatsPerCycle, (double) phaseLength);
}

//==============================================================================
float ModPathPlayer::measurePath() noexcept
{
    float length = 0.0f;

    for (int i = 1; i < audioPointCount; ++i)
    {
        segmentLengths[(size_t) i] = audioPoints[(size_t) (i - 1)].getDistanceFrom (audioPoints[(size_t) i]);
        length += segmentLengths[(size_t) i];
    }

    return length;
}

juce::Point<float> ModPathPlayer::pointAlongPath (float distance) const noexcept
{
    // The path holds only straight segments, so walking the points gives the same answer as
    // flattening the path, without the allocation a path iterator makes.
    for (int i = 1; i < audioPointCount; ++i)
    {
        const auto segmentLength = segmentLengths[(size_t) i];

        if (distance <= segmentLength)
        {
            const auto start = audioPoints[(size_t) (i - 1)];
            return segmentLength > 0.0f ? start + (audioPoints[(size_t) i] - start) * (distance / segmentLength) : start;
        }

        distance -= segmentLength;
    }

    return audioPoints[(size_t) juce::jmax (0, audioPointCount - 1)];
}

VK_AVX_CLONES
juce::Point<float> ModPathPlayer::render (float* padX, float* padY, int numSamples, bool playing,
                                          juce::Point<float> restingPad) noexcept
{
    if (! (playing && audioPointCount >= 2 && ! audioPath.isEmpty()))
    {
        padPosition = restingPad;
        juce::FloatVectorOperations::fill (padX, restingPad.x, numSamples);
        juce::FloatVectorOperations::fill (padY, restingPad.y, numSamples);
        return padPosition;
    }

    const auto pathLength = measurePath();
    const auto wholeLinks = (int) phaseLength;

    // The loop's state lives in locals: kept in members, every store to the pad rows might
    // alias them, so each sample would wait on reloading what it just wrote.
    const auto walk = pathDirectionFrom (audioModDirection);
    // Every rate mode but 0 finds the target link by link, within the phase range
    // that beginBlock set: the links for mode 1, the first link for any other.
    const auto byLink = pathRateModeFrom (audioModRateMode) == PathRateMode::onePoint;
    const auto length = phaseLength;
    const auto increment = phaseIncrement;
    const auto smoothing = padSmoothing;
    const auto lastPoint = audioPointCount - 1;
    auto p = modPhase;
    auto pad = padPosition;

    for (int i = 0; i < numSamples; ++i)
    {
        float position;

        if (walk == PathDirection::backAndForth)
        {
            const auto q = 2.0f * p;
            position = q > length ? 2.0f * length - q : q;
        }
        else if (walk == PathDirection::backward)
        {
            position = length - p;
        }
        else
        {
            position = p;
        }

        juce::Point<float> target;

        if (! byLink)
        {
            target = pointAlongPath (position * pathLength);
        }
        else
        {
            const auto x = juce::jlimit (0.0f, length, position);
            const auto k = juce::jlimit (0, lastPoint, (int) std::floor (x));
            target = audioPoints[(size_t) k];

            if (k < wholeLinks)
                target += (audioPoints[(size_t) (k + 1)] - target) * (x - (float) k);
        }

        // The path's y counts from the top, the pad's from the bottom.
        target.y = 1.0f - target.y;
        pad += (target - pad) * smoothing;

        padX[i] = juce::jlimit (0.0f, 1.0f, pad.x);
        padY[i] = juce::jlimit (0.0f, 1.0f, pad.y);

        p += increment;
        if (p > length && length > 0.0f)
        {
            p -= length;

            // Only at a tempo far beyond music's does the path go round more than once a
            // sample; the remainder then takes one step, where taking off lap after lap would
            // run for as long as the laps are many (for ever, once a lap is below the phase's
            // float resolution).
            if (p > length)
                p = std::fmod (p, length);
        }
        p = p > 0.0f ? p : 0.0f; // NaN included
    }

    modPhase = p;
    padPosition = pad;
    return padPosition;
}
