#include "effect/dsp/ChainMapping.h"

#include <algorithm>
#include <cmath>

namespace chain
{
namespace
{
// Beat lengths that the size setting picks from, in pairs (echo half-length, pitch delay).
constexpr std::array<float, 8> delayBeats { 0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.5f };
constexpr std::array<int, 3> octaveModeTable { downOnly, downAndUp, upOnly };   // "down", "down & up", "up"
} // namespace

OctaveModeChange changeOctaveMode (int currentMode, int newMode, bool upActive, bool downActive) noexcept
{
    OctaveModeChange change { upActive, downActive, false, false };

    if (newMode == currentMode)
        return change;

    change.downActive = (newMode & 1) != 0;
    change.upActive = (newMode & 2) != 0;
    // A delay switched off is cleared, so switching it on later starts from silence instead
    // of replaying whatever was left in its loop.
    change.resetUp = ! change.upActive;
    change.resetDown = ! change.downActive;
    return change;
}

int octaveModeForChoice (float choiceIndex) noexcept
{
    const auto index = std::clamp ((int) std::lround (choiceIndex), 0, (int) octaveModeTable.size() - 1);
    return octaveModeTable[(size_t) index];
}

OctaveModeChange OctaveSwitch::select (float choiceIndex) noexcept
{
    const auto newMode = octaveModeForChoice (choiceIndex);
    const auto change = changeOctaveMode (mode, newMode, upActive, downActive);
    mode = newMode;
    upActive = change.upActive;
    downActive = change.downActive;
    return change;
}

BeatPair beatsForSize (float size) noexcept
{
    // Rounds halves to even, so exactly 2/9 still belongs to the shortest pair.
    const auto k = std::clamp ((int) std::nearbyint (2.25f * size), 0, 2);
    return { delayBeats[(size_t) (2 * k + 2)], 2.0f * delayBeats[(size_t) (2 * k + 1)] };
}

float octaveDetune (float mod) noexcept
{
    const auto excess = std::max (2.0f * mod - 1.0f, 0.0f);
    return 0.075f * excess * excess;
}

DynamicsTargets dynamicsTargetsFor (float dyn) noexcept
{
    return { 0.9f * std::sqrt (std::max (dyn, 0.0f)), 0.9f * std::sqrt (std::max (-dyn, 0.0f)) };
}

DelayTone delayToneFor (float y) noexcept
{
    if (y < 0.0f)
    {
        const auto root = std::sqrt (std::abs (y));
        return { 350.0f, 5000.0f - 4000.0f * root, 10000.0f - 8000.0f * root };
    }

    // The down delay opens linearly: its low-pass sits an octave higher and needs the wider swing.
    return { 350.0f + 600.0f * y * y, 5000.0f + 1250.0f * y * y, 10000.0f + 2500.0f * y };
}

ReverbTone reverbToneFor (float y) noexcept
{
    // Squaring the shifted tone spends more of the knob on the dark side, where the tank
    // changes character the most.
    const auto half = (y + 1.0f) * 0.5f;
    const auto b = 2.0f * half * half - 1.0f;

    if (b < 0.0f)
        return { (0.4f * std::abs (b) + 0.5f) * 0.667f, 562.75f, 350.0f + 100.0f * b, 2500.0f + 500.0f * b };

    const auto h = 1.0f - (0.25f * b * b + 0.5f);
    return { (0.5f - 0.3f * b) * 0.667f, (1.0f - h * h) * 749.0f + 1.0f, 350.0f, 2500.0f + 1000.0f * b * b };
}
EffectParameterValues readParameterValues (const std::array<std::atomic<float>*, 7>& raw,
                                           const EffectParameterValues& previous) noexcept
{
    auto values = previous;
    float* const fields[] = { &values.octaveChoice, &values.blend, &values.tone, &values.size,
                              &values.decay, &values.mod, &values.dyn };

    for (size_t i = 0; i < raw.size(); ++i)
        if (raw[i] != nullptr)
            *fields[i] = raw[i]->load();

    return values;
}

ChainSettings settingsFor (const EffectParameterValues& values) noexcept
{
    ChainSettings settings {};
    settings.octaveChoice = values.octaveChoice;
    settings.blend = values.blend * 0.01f;
    settings.tone = values.tone * 0.01f;
    settings.staticPadY = 0.5f * settings.tone + 0.5f;

    const auto s = values.size * 0.01f;
    settings.plate.tankSize = 0.6f * s + 0.33f + 0.5f;
    settings.plate.earlySize = (0.33f * s + 0.33f) * 9.0f + 1.0f;
    settings.beats = beatsForSize (s);

    const auto d = values.decay * 0.01f;
    settings.plate.tankDecay = d;
    settings.plate.tankDiffusion = std::sqrt (std::max (d, 0.0f)) * 0.75f + 0.25f;
    settings.plate.inputDiffusion = 0.5f * d * 0.3f + 0.45f;
    settings.echo.feedback = 0.5f * d;
    settings.echo.wetProportion = std::clamp (0.15f * d + 0.15f, 0.0f, 1.0f);

    const auto m = values.mod * 0.01f;
    settings.mod = m;
    // The plate's modulation rises fast at first: 1 - (1 - m)^2.
    const auto p = 1.0f - (1.0f - m) * (1.0f - m);
    settings.plate.modDepth = 0.5f * p + 0.5f;
    settings.plate.modRate = 1.25f * p + 0.25f;

    const auto detune = octaveDetune (m);
    settings.octaveDelays = { 0.33f * m, 0.9f * m + 0.1f, 12.0f - detune,
                              0.33f * m, 0.85f * m + 0.15f, detune - 12.0f };

    settings.echo.modRateHz = 0.5f * m + 0.01f;
    settings.echo.modDepth = m;
    settings.chorusWet = 0.5f * m * m;

    settings.dynamics = dynamicsTargetsFor (values.dyn * 0.01f);
    return settings;
}
} // namespace chain
