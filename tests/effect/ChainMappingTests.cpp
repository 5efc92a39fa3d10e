#include "effect/dsp/ChainMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int downMode = 1, bothMode = 3, upMode = 2;
} // namespace

TEST (ChainMapping, OctaveChoicesPickModeBits)
{
    EXPECT_EQ (chain::octaveModeForChoice (0.0f), downMode);
    EXPECT_EQ (chain::octaveModeForChoice (1.0f), bothMode);
    EXPECT_EQ (chain::octaveModeForChoice (2.0f), upMode);
    EXPECT_EQ (chain::octaveModeForChoice (1.6f), upMode);
    EXPECT_EQ (chain::octaveModeForChoice (7.0f), upMode);
}

// A change of mode clears only the delay it switches off; anything else would either cut a
// running delay's tail or replay stale audio when a delay comes back.
TEST (ChainMapping, OctaveModeChangesResetOnlyTheDelaySwitchedOff)
{
    struct Case { int from; bool upBefore, downBefore; int to; bool up, down, resetUp, resetDown; };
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
    const Case cases[] = { { 0.0f, 0.0f }, { 0.3f, 0.0f }, { 0.5f, 0.0f }, { 0.75f, 0.01875f }, { 1.0f, 0.075f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mod);
        const auto detune = chain::octaveDetune (c.mod);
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
    EXPECT_NEAR (chain::gateGain (0.9f, 0.5f), 0.1f + 0.9f * 0.75f, 1.0e-6f);
    EXPECT_NEAR (chain::gateGain (0.0f, 0.0f), 1.0f, 1.0e-6f);

    // Full duck: loud input scales the wet signal to 0.325, silence lifts it to 1.225.
    EXPECT_NEAR (chain::duckGain (0.9f, 1.0f), 0.325f, 1.0e-6f);
    EXPECT_NEAR (chain::duckGain (0.9f, 3.0f), 0.325f, 1.0e-6f);
    EXPECT_NEAR (chain::duckGain (0.9f, 0.0f), 1.225f, 1.0e-6f);
}

// The sub-block plan and the pad entries it reads, as the chain walks a block.
TEST (ChainMapping, SubBlocksAndPadEntries)
{
    struct Case { int numSamples; bool modulationOn; int factor; std::vector<int> starts, lengths, padIndices; };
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
