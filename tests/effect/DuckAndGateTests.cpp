#include "effect/dsp/DuckAndGate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;

// Runs the input and output stages over `blocks` blocks of a constant input level, treating
// `wet` as what the chain in between made of it; returns the last output sample (left).
struct Rig
{
    DuckAndGate dynamics;
    juce::AudioBuffer<float> buffer { 2, block };

    Rig (float duck, float gate)
    {
        dynamics.setDuck (duck);
        dynamics.setGate (gate);
        dynamics.setBeatLength (0.5f);
        dynamics.prepare ({ rate, (juce::uint32) block, 2 });
    }

    // The input after the gate and the output after duck and output gate, for one block of a
    // constant input turned into a constant wet signal.
    std::pair<float, float> run (float input, float wet, int blocks = 1)
    {
        float gatedInput = 0.0f, output = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), input, block);
            juce::dsp::AudioBlock<float> whole (buffer);
            dynamics.processInput (whole);
            gatedInput = buffer.getSample (0, block - 1);

            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), wet, block);
            // The output stage runs on the block's stretches, in order.
            for (int start = 0; start < block; start += 96)
            {
                auto stretch = whole.getSubBlock ((size_t) start, 96);
                dynamics.processOutput (stretch, start);
            }
            output = buffer.getSample (0, block - 1);
        }
        return { gatedInput, output };
    }
};
} // namespace

// At zero amounts both stages hand the signal back untouched.
TEST (DuckAndGate, ZeroAmountsChangeNothing)
{
    Rig rig (0.0f, 0.0f);
    for (float level : { 0.0f, 0.001f, 0.5f, 2.0f })
    {
        const auto [gated, output] = rig.run (level, 0.3f, 3);
        EXPECT_EQ (gated, level);
        EXPECT_EQ (output, 0.3f);
    }
}

// The gate pulls quiet input down by up to its amount and lets loud input through; the output
// gate does the same by the wet signal's own level.
TEST (DuckAndGate, GateFollowsTheLevels)
{
    struct Case { float input, wet, gatedInputGain, outputGain; };
    // Envelope of a steady input x (both channels): peak of 2x and RMS of 2x, halved and summed.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.1f, 0.0f },
        { 1.0f, 1.0f, 1.0f, 1.0f },           // loud: fully open
        { 0.1f, 0.1f, 0.1f + 0.9f * 0.3f, 0.1f + 0.9f * 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        Rig rig (0.0f, 0.9f);
        const auto [gated, output] = rig.run (c.input, c.wet, 400);
        EXPECT_NEAR (gated, c.input * c.gatedInputGain, 1.0e-3f);
        EXPECT_NEAR (output, c.wet * c.outputGain, 1.0e-3f);
    }
}

// Ducking lowers the wet signal under loud input (to 1 - 0.75 duck) and lifts it in silence
// (to 1 + 0.25 duck); the input passes the ducker untouched.
TEST (DuckAndGate, DuckFollowsTheInput)
{
    {
        Rig rig (0.9f, 0.0f);
        const auto [gated, output] = rig.run (1.0f, 0.5f, 400);
        EXPECT_EQ (gated, 1.0f);
        EXPECT_NEAR (output, 0.5f * 0.325f, 1.0e-4f);
    }
    {
        Rig rig (0.9f, 0.0f);
        const auto [gated, output] = rig.run (0.0f, 0.5f, 10);
        EXPECT_EQ (gated, 0.0f);
        EXPECT_NEAR (output, 0.5f * 1.225f, 1.0e-6f);
    }
}

// A new amount glides in over a tenth of a second, with no further call.
TEST (DuckAndGate, AmountsGlideToNewValues)
{
    Rig rig (0.0f, 0.0f);
    rig.run (0.0f, 0.5f, 1);
    rig.dynamics.setDuck (0.9f);
    const auto [unused1, partway] = rig.run (0.0f, 0.5f, 5);   // 50 ms of 100
    const auto [unused2, settled] = rig.run (0.0f, 0.5f, 10);
    EXPECT_GT (partway, 0.5f);
    EXPECT_LT (partway, settled);
    EXPECT_NEAR (settled, 0.5f * 1.225f, 1.0e-6f);
}
