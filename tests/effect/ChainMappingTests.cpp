/*
 * Checks the pure mapping functions in chain that turn the effect's parameters into DSP settings:
 * octave modes and the delay resets they cause, beat pairs by size, the tone curves, detune, the
 * dynamics amounts and gains, the sub-block plan and pad entries, parameter reading, and
 * tempo-synced times. Most tests are table-driven: an array of Case rows holding inputs and
 * expected outputs, walked with SCOPED_TRACE naming each row's input so that a failure points at
 * it. The tests share nothing but the mode constants, and each tolerance is set to the size of its
 * quantity.
 */
#include "effect/dsp/ChainMapping.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
// The three modes are bit patterns, with both equal to down | up.
constexpr int downMode = 1, bothMode = 3, upMode = 2;
} // namespace

TEST (ChainMapping, OctaveChoicesPickModeBits)
{
    EXPECT_EQ (chain::octaveModeForChoice (0.0f), downMode);
    EXPECT_EQ (chain::octaveModeForChoice (1.0f), bothMode);
    EXPECT_EQ (chain::octaveModeForChoice (2.0f), upMode);
    // Fractional choices do not truncate: 1.6 lands on up, as 2 does, while 7, past the range,
    // also gives up.
    EXPECT_EQ (chain::octaveModeForChoice (1.6f), upMode);
    EXPECT_EQ (chain::octaveModeForChoice (7.0f), upMode);
}

// A change of mode clears only the delay it switches off; anything else would either cut a
// running delay's tail or replay stale audio when a delay comes back.
TEST (ChainMapping, OctaveModeChangesResetOnlyTheDelaySwitchedOff)
{
    // Each row gives the starting mode with its delays' active flags, the target mode, and the
    // active flags and resets expected afterwards.
    struct Case { int from; bool upBefore, downBefore; int to; bool up, down, resetUp, resetDown; };
    // The rows cover all nine from/to pairs of the three modes; the last three keep the same mode
    // and expect no reset.
    const Case cases[] = {
        { bothMode, true, true, downMode, false, true, true, false },
        { bothMode, true, true, upMode, true, false, false, true },
        { downMode, false, true, bothMode, true, true, false, false },
        { upMode, true, false, bothMode, true, true, false, false },
        { upMode, true, false, downMode, false, true, true, false },
        { downMode, false, true, upMode, true, false, false, true },
        { bothMode, true, true, bothMode, true, true, false, false },
        { upMode, true, false, upMode, true, false, false, false },
        { downMode, false, true, downMode, false, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " -> " << c.to);
        const auto change = chain::changeOctaveMode (c.from, c.to, c.upBefore, c.downBefore);
        EXPECT_EQ (change.upActive, c.up);
        EXPECT_EQ (change.downActive, c.down);
        EXPECT_EQ (change.resetUp, c.resetUp);
        EXPECT_EQ (change.resetDown, c.resetDown);
    }
}

TEST (ChainMapping, SizePicksBeatPairs)
{
    struct Case { float size, pitchBeats, echoBeats; };
    // Size picks one of three pairs, and the echo is always 1.5 times the pitch delay. The
    // boundaries fall between 0.22 and 0.23 and between 0.66 and 0.67.
    const Case cases[] = {
        { 0.0f, 0.25f, 0.375f }, { 0.22f, 0.25f, 0.375f }, { 0.23f, 0.5f, 0.75f }, { 0.5f, 0.5f, 0.75f },
        { 0.66f, 0.5f, 0.75f }, { 0.67f, 1.0f, 1.5f }, { 1.0f, 1.0f, 1.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        const auto beats = chain::beatsForSize (c.size);
        EXPECT_FLOAT_EQ (beats.pitchDelayBeats, c.pitchBeats);
        EXPECT_FLOAT_EQ (beats.echoDelayBeats, c.echoBeats);
    }
}

TEST (ChainMapping, DelayToneFilters)
{
    struct Case { float y, highpass, upLowpass, downLowpass; };
    // At or above zero the high-pass matches 350 + 600 y², so 0.5 gives 350 + 150 = 500, and the
    // up low-pass matches 5000 + 1250 y², giving 5312.5. The down low-pass is twice the up
    // low-pass in every row except 0.5, where it is 10000 + 2500 × 0.5 = 11250.
    const Case cases[] = {
        { 0.0f, 350.0f, 5000.0f, 10000.0f },
        { 1.0f, 950.0f, 6250.0f, 12500.0f },
        { -1.0f, 350.0f, 1000.0f, 2000.0f },
        // Above zero the down delay's low-pass follows y itself, not y squared.
        { 0.5f, 500.0f, 5312.5f, 11250.0f },
        { -0.25f, 350.0f, 3000.0f, 6000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.y);
        const auto tone = chain::delayToneFor (c.y);
        EXPECT_NEAR (tone.highpassHz, c.highpass, 1.0e-3f);
        EXPECT_NEAR (tone.upLowpassHz, c.upLowpass, 1.0e-2f);
        EXPECT_NEAR (tone.downLowpassHz, c.downLowpass, 1.0e-2f);
    }
}

TEST (ChainMapping, ReverbToneTankAndPlateBand)
{
    struct Case { float y, damping, highpass, low, high; };
    // As y rises from -1 to 1, the tank damping falls from 0.6003 to 0.1334. The tank high-pass
    // stays at 562.75 up to √2 − 1 and rises only beyond that point.
    const Case cases[] = {
        { 0.0f, 0.46690f, 562.75f, 300.0f, 2250.0f },
        { 1.0f, 0.13340f, 703.1875f, 350.0f, 3500.0f },
        { -1.0f, 0.60030f, 562.75f, 250.0f, 2000.0f },
        // Where b crosses zero both halves of every curve meet.
        { std::sqrt (2.0f) - 1.0f, 0.33350f, 562.75f, 350.0f, 2500.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.y);
        const auto tone = chain::reverbToneFor (c.y);
        EXPECT_NEAR (tone.tankDamping, c.damping, 1.0e-4f);
        EXPECT_NEAR (tone.tankHighpassHz, c.highpass, 1.0e-2f);
        EXPECT_NEAR (tone.lowCutHz, c.low, 1.0e-2f);
        EXPECT_NEAR (tone.highCutHz, c.high, 1.0e-2f);
    }
}

TEST (ChainMapping, ModKeepsExactOctavesUpToHalf)
{
    struct Case { float mod, detune; };
    // Beyond half, the detune matches 0.3 (mod − 0.5)²: 0.75 gives 0.3 × 0.0625 = 0.01875, and 1
    // gives 0.3 × 0.25 = 0.075.
    const Case cases[] = { { 0.0f, 0.0f }, { 0.3f, 0.0f }, { 0.5f, 0.0f }, { 0.75f, 0.01875f }, { 1.0f, 0.075f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mod);
        const auto detune = chain::octaveDetune (c.mod);
        // For rows that expect no detune, the exact comparison demands a true 12-semitone octave,
        // which even a tiny nonzero float detune would fail; the near check below then runs for
        // every row.
        if (c.detune == 0.0f)
        {
            EXPECT_EQ (12.0f - detune, 12.0f);
        }
        EXPECT_NEAR (12.0f - detune, 12.0f - c.detune, 1.0e-6f);
    }
}

TEST (ChainMapping, DynamicsTargetsAndGains)
{
    struct Case { float dyn, duck, gate; };
    // Positive dyn feeds duck and negative dyn feeds gate. 0.25 gives 1.8 × 0.25 = 0.45, yet 1
    // gives 0.9 rather than 1.8.
    const Case cases[] = { { 0.0f, 0.0f, 0.0f }, { -1.0f, 0.0f, 0.9f }, { 1.0f, 0.9f, 0.0f }, { 0.25f, 0.45f, 0.0f }, { -0.25f, 0.0f, 0.45f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dyn);
        const auto targets = chain::dynamicsTargetsFor (c.dyn);
        EXPECT_NEAR (targets.duck, c.duck, 1.0e-6f);
        EXPECT_NEAR (targets.gate, c.gate, 1.0e-6f);
    }

    // Full gate on silence lets a tenth through; a loud envelope opens it fully and never boosts.
    EXPECT_NEAR (chain::gateGain (0.9f, 0.0f), 0.1f, 1.0e-6f);
    EXPECT_NEAR (chain::gateGain (0.9f, 5.0f), 1.0f, 1.0e-6f);
    // At envelope 0.5 the gate stands three quarters of the way from its floor of 0.1 up to unity.
    EXPECT_NEAR (chain::gateGain (0.9f, 0.5f), 0.1f + 0.9f * 0.75f, 1.0e-6f);
    // A zero amount leaves unity gain even on silence.
    EXPECT_NEAR (chain::gateGain (0.0f, 0.0f), 1.0f, 1.0e-6f);

    // Full duck: loud input scales the wet signal to 0.325, silence lifts it to 1.225.
    EXPECT_NEAR (chain::duckGain (0.9f, 1.0f), 0.325f, 1.0e-6f);
    // 0.325 is 1 − 0.75 × 0.9. An envelope of 3 gives the same gain as an envelope of 1, so input
    // louder than 1 ducks no further. On silence the gain is 1 + 0.25 × 0.9.
    EXPECT_NEAR (chain::duckGain (0.9f, 3.0f), 0.325f, 1.0e-6f);
    EXPECT_NEAR (chain::duckGain (0.9f, 0.0f), 1.225f, 1.0e-6f);
}

// The sub-block plan and the pad entries it reads, as the chain walks a block.
TEST (ChainMapping, SubBlocksAndPadEntries)
{
    struct Case { int numSamples; bool modulationOn; int factor; std::vector<int> starts, lengths, padIndices; };
    // With modulation on, the block is cut into 32-sample pieces, yet a block of 48 stays whole
    // while a block of 80 gives 32, 32, 16. The pad index is the start divided by the factor: 128
    // samples at 4x read entries 0, 8, 16 and 24. With modulation off, the block stays whole, and
    // an empty block still yields one zero-length sub-block at 0.
    const std::vector<Case> cases = {
        { 48, true, 1, { 0 }, { 48 }, { 0 } },
        { 64, true, 1, { 0, 32 }, { 32, 32 }, { 0, 32 } },
        { 80, true, 1, { 0, 32, 64 }, { 32, 32, 16 }, { 0, 32, 64 } },
        { 128, true, 4, { 0, 32, 64, 96 }, { 32, 32, 32, 32 }, { 0, 8, 16, 24 } },
        { 192, true, 2, { 0, 32, 64, 96, 128, 160 }, { 32, 32, 32, 32, 32, 32 }, { 0, 16, 32, 48, 64, 80 } },
        { 512, false, 1, { 0 }, { 512 }, { 0 } },
        { 0, true, 1, { 0 }, { 0 }, { 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numSamples << (c.modulationOn ? " on " : " off ") << c.factor << "x");
        std::vector<int> starts, lengths, padIndices;
        int start = 0;
        // A do-while records at least one sub-block, which is how the empty block gets its single
        // entry.
        do
        {
            const auto length = chain::subBlockLength (start, c.numSamples, c.modulationOn, 32);
            starts.push_back (start);
            lengths.push_back (length);
            padIndices.push_back (chain::padIndexFor (start, c.factor));
            start += length;
        } while (start < c.numSamples && starts.size() < 100);

        EXPECT_EQ (starts, c.starts);
        EXPECT_EQ (lengths, c.lengths);
        EXPECT_EQ (padIndices, c.padIndices);
    }
}

// Until the first choice only the up delay runs; each choice then switches the delays.
TEST (ChainMapping, OctaveSwitchFollowsTheChoices)
{
    chain::OctaveSwitch octaves;
    // By default the mode is up, with only the up delay active.
    EXPECT_EQ (octaves.mode, upMode);
    EXPECT_TRUE (octaves.upActive);
    EXPECT_FALSE (octaves.downActive);

    struct Case { float choice; int mode; bool up, down, resetUp, resetDown; };
    // Starting from the default up mode, the first row resets up. The fourth row picks 2 again and
    // expects no reset, so reselecting the current mode leaves both delays alone.
    const Case cases[] = { { 0.0f, downMode, false, true, true, false }, { 1.0f, bothMode, true, true, false, false },
                           { 2.0f, upMode, true, false, false, true }, { 2.0f, upMode, true, false, false, false },
                           { 0.0f, downMode, false, true, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.choice);
        const auto change = octaves.select (c.choice);
        EXPECT_EQ (octaves.mode, c.mode);
        EXPECT_EQ (octaves.upActive, c.up);
        EXPECT_EQ (octaves.downActive, c.down);
        EXPECT_EQ (change.resetUp, c.resetUp);
        EXPECT_EQ (change.resetDown, c.resetDown);
    }
}

// Each parameter that is found is read in its place; one that is missing keeps the value it
// had, so whatever depends on it stays as it was.
TEST (ChainMapping, AMissingParameterKeepsItsValue)
{
    std::array<std::atomic<float>, 7> raw;
    // The found values 10, 20, … 70 differ from every previous value, so each slot shows whether
    // it was read or kept.
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = 10.0f * (float) (i + 1);

    // The values are in the aggregate's order: octaveChoice, blend, tone, size, decay, mod, dyn.
    // The array below lists the same order.
    const chain::EffectParameterValues previous { 2.0f, 11.0f, -12.0f, 13.0f, 14.0f, 15.0f, -16.0f };
    const auto read = [&] (size_t missing)
    {
        // Each pass sets one slot to null; on the last pass, missing equals 7, so every slot is
        // found.
        std::array<std::atomic<float>*, 7> found {};
        for (size_t i = 0; i < raw.size(); ++i)
            found[i] = i == missing ? nullptr : &raw[i];
        const auto v = chain::readParameterValues (found, previous);
        return std::array<float, 7> { v.octaveChoice, v.blend, v.tone, v.size, v.decay, v.mod, v.dyn };
    };
    const std::array<float, 7> before { 2.0f, 11.0f, -12.0f, 13.0f, 14.0f, 15.0f, -16.0f };

    for (size_t missing = 0; missing <= raw.size(); ++missing)   // raw.size(): none missing
    {
        const auto values = read (missing);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (values[i], i == missing ? before[i] : 10.0f * (float) (i + 1)) << "missing " << missing << ", value " << i;
    }
}

// Everything the parameters set, from their raw values.
TEST (ChainMapping, ParameterValuesMapOntoSettings)
{
    struct Case
    {
        chain::EffectParameterValues values;
        float padY, pitchBeats, echoBeats, duck, gate;
        float tankSize, earlySize, tankDiffusion, inputDiffusion, plateModDepth, plateModRate;
        float upTranspose, chorusWet;
    };
    // The raw values are percentages, except the octave choice. Tone -100, 0 and 100 give a pad y
    // of 0, 0.5 and 1. Tank size matches 0.83 + 0.6 × size/100, so 22 gives 0.962. Input diffusion
    // matches 0.45 + 0.15 d, so 50 gives 0.525. Chorus wet matches 0.5 m², so 50 gives 0.125. Mod
    // 100 detunes the up octave to 12 − 0.075.
    const Case cases[] = {
        { { 1.0f, 50.0f, 0.0f, 22.0f, 50.0f, 50.0f, 0.0f }, 0.5f, 0.25f, 0.375f, 0.0f, 0.0f,
          0.962f, 4.6234f, 0.78033f, 0.525f, 0.875f, 1.1875f, 12.0f, 0.125f },
        { { 0.0f, 100.0f, 100.0f, 23.0f, 100.0f, 100.0f, -100.0f }, 1.0f, 0.5f, 0.75f, 0.0f, 0.9f,
          0.968f, 4.6531f, 1.0f, 0.6f, 1.0f, 1.5f, 11.925f, 0.5f },
        { { 2.0f, 0.0f, -100.0f, 67.0f, 0.0f, 0.0f, 100.0f }, 0.0f, 1.0f, 1.5f, 0.9f, 0.0f,
          1.232f, 5.9599f, 0.25f, 0.45f, 0.5f, 0.25f, 12.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.values.tone);
        const auto s = chain::settingsFor (c.values);
        // d and m are decay and mod as fractions; the expectations not in the table are computed
        // from them.
        const auto d = c.values.decay / 100.0f, m = c.values.mod / 100.0f;

        EXPECT_EQ (s.octaveChoice, c.values.octaveChoice);
        EXPECT_FLOAT_EQ (s.blend, c.values.blend / 100.0f);
        EXPECT_FLOAT_EQ (s.tone, c.values.tone / 100.0f);
        EXPECT_FLOAT_EQ (s.staticPadY, c.padY);
        EXPECT_FLOAT_EQ (s.beats.pitchDelayBeats, c.pitchBeats);
        EXPECT_FLOAT_EQ (s.beats.echoDelayBeats, c.echoBeats);
        EXPECT_NEAR (s.dynamics.duck, c.duck, 1.0e-6f);
        EXPECT_NEAR (s.dynamics.gate, c.gate, 1.0e-6f);

        EXPECT_NEAR (s.plate.tankSize, c.tankSize, 1.0e-5f);
        EXPECT_NEAR (s.plate.earlySize, c.earlySize, 1.0e-4f);
        EXPECT_FLOAT_EQ (s.plate.tankDecay, d);
        EXPECT_NEAR (s.plate.tankDiffusion, c.tankDiffusion, 1.0e-5f);
        EXPECT_NEAR (s.plate.inputDiffusion, c.inputDiffusion, 1.0e-6f);
        EXPECT_NEAR (s.plate.modDepth, c.plateModDepth, 1.0e-6f);
        EXPECT_NEAR (s.plate.modRate, c.plateModRate, 1.0e-6f);

        EXPECT_NEAR (s.echo.feedback, 0.5f * d, 1.0e-6f);
        EXPECT_NEAR (s.echo.wetProportion, 0.15f * d + 0.15f, 1.0e-6f);
        EXPECT_NEAR (s.echo.modRateHz, 0.5f * m + 0.01f, 1.0e-6f);
        EXPECT_FLOAT_EQ (s.echo.modDepth, m);
        EXPECT_FLOAT_EQ (s.mod, m);

        EXPECT_NEAR (s.octaveDelays.upTranspose, c.upTranspose, 1.0e-5f);
        // The down transpose always mirrors the up transpose, so both octaves carry the same
        // detune.
        EXPECT_FLOAT_EQ (s.octaveDelays.downTranspose, -s.octaveDelays.upTranspose);
        EXPECT_NEAR (s.octaveDelays.upLfoDepth, 0.33f * m, 1.0e-6f);
        EXPECT_NEAR (s.octaveDelays.downLfoDepth, 0.33f * m, 1.0e-6f);
        EXPECT_NEAR (s.octaveDelays.upLfoRate, 0.9f * m + 0.1f, 1.0e-6f);
        EXPECT_NEAR (s.octaveDelays.downLfoRate, 0.85f * m + 0.15f, 1.0e-6f);
        EXPECT_NEAR (s.chorusWet, c.chorusWet, 1.0e-6f);
    }

    // Decay past its range still leaves the echo's wet share within 0..1.
    EXPECT_EQ (chain::settingsFor ({ 1.0f, 0.0f, 0.0f, 50.0f, 1000.0f, 50.0f, 0.0f }).echo.wetProportion, 1.0f);
}

// The tempo-synced times: the pitch delays in milliseconds, the echo in samples at the chain's
// rate (which the oversampling multiplies).
TEST (ChainMapping, TempoSetsDelayTimes)
{
    struct Case { double bpm; float size; int factor; float pitchMs, echoSamples; };
    // The echo samples are echo beats × seconds per beat × rate: 0.75 × 0.5 × 48000 = 18000, and
    // four times that at 4x. The pitch delay stays in milliseconds, so the factor does not change
    // it.
    const Case cases[] = {
        { 120.0, 0.5f, 1, 250.0f, 18000.0f },
        { 120.0, 0.0f, 1, 125.0f, 9000.0f },
        { 60.0, 1.0f, 1, 1000.0f, 72000.0f },
        { 120.0, 0.5f, 4, 250.0f, 72000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        const auto times = chain::tempoTimesFor (chain::beatsForSize (c.size), 60.0f / (float) c.bpm, 48000.0f * (float) c.factor);
        EXPECT_FLOAT_EQ (times.pitchDelayMs, c.pitchMs);
        EXPECT_FLOAT_EQ (times.echoDelaySamples, c.echoSamples);
    }

    // With half a second per beat, the releases are half a beat, one beat and two beats.
    const auto releases = chain::followerReleasesFor (0.5f);
    EXPECT_FLOAT_EQ (releases.inputPeakMs, 250.0f);
    EXPECT_FLOAT_EQ (releases.inputRmsMs, 500.0f);
    EXPECT_FLOAT_EQ (releases.wetPeakMs, 1000.0f);
}

// While the pad moves, each sub-block takes its blend from the pad entry of the host sample it
// starts at; the last sub-block's entry is the one left in force after the block, and the
// octave feedback follows it.
TEST (ChainMapping, PadEntriesPerSubBlockAndWhatThePadSets)
{
    struct Case { int hostBlock, factor, lastPadIndex; };
    // The last entry is the final sub-block's start divided by the factor. 64 samples at 4x give
    // 256, with the last start at 224 and 224 / 4 = 56. 40 samples at 2x give 80, with starts 0,
    // 32, 64 and the last entry 32.
    const Case cases[] = { { 48, 1, 0 }, { 64, 1, 32 }, { 64, 4, 56 }, { 100, 1, 96 }, { 40, 2, 32 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hostBlock << " samples at " << c.factor << "x");
        const auto numSamples = c.hostBlock * c.factor;
        int start = 0, lastEntry = -1;
        do
        {
            lastEntry = chain::padEntryFor (start, c.factor, c.hostBlock);
            start += chain::subBlockLength (start, numSamples, true, 32);
        } while (start < numSamples);
        EXPECT_EQ (lastEntry, c.lastPadIndex);
    }

    // Entries past either end of the pad buffer read its ends; an empty buffer reads entry 0.
    EXPECT_EQ (chain::padEntryFor (400, 1, 64), 63);
    EXPECT_EQ (chain::padEntryFor (-5, 1, 64), 0);
    EXPECT_EQ (chain::padEntryFor (10, 1, 0), 0);

    // The octave loops' feedback runs from 0.25 at no blend to 0.5 at full blend.
    for (auto [x, feedback] : { std::pair { 0.0f, 0.25f }, std::pair { 0.5f, 0.3125f }, std::pair { 1.0f, 0.5f } })
        EXPECT_FLOAT_EQ (chain::pitchFeedbackFor (x), feedback);
}
