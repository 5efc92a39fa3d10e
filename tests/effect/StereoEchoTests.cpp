#include "effect/dsp/StereoEcho.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 8000.0;
constexpr int maxBlock = 128;

struct Stereo
{
    std::vector<float> left, right;
};

// Runs the echo over the signal in blocks of the given sizes (cycled), both channels fed.
Stereo run (StereoEcho& echo, const Stereo& input, std::vector<int> blockSizes = { maxBlock })
{
    Stereo output = input;
    const auto total = (int) input.left.size();
    size_t next = 0;
    for (int start = 0; start < total;)
    {
        const auto length = std::min (blockSizes[next++ % blockSizes.size()], total - start);
        float* channels[] = { output.left.data() + start, output.right.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) length);
        echo.process (block);
        start += length;
    }
    return output;
}

Stereo impulse (int length, float left = 1.0f, float right = 0.5f)
{
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    s.left[0] = left;
    s.right[0] = right;
    return s;
}

// An echo fully wet, no sweep and the given delay and feedback, prepared so all of it holds
// from the first sample.
void prepareSteady (StereoEcho& echo, float delay, float feedback)
{
    echo.setDelay (delay);
    echo.setFeedback (feedback);
    echo.setModDepth (0.0f);
    echo.setWetProportion (1.0f);
    echo.prepare ({ rate, (juce::uint32) maxBlock, 2 });
}

int firstNonZero (const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return (int) i;
    return -1;
}
} // namespace

// A whole-sample delay repeats the impulse that many samples later on each channel, and each
// repeat comes back scaled by the feedback. The loop feeds back the output sample before the
// one being written, so the loop is one sample longer than the first repeat.
TEST (StereoEcho, RepeatsAtTheDelayScaledByTheFeedback)
{
    struct Case { float delay, feedback; };
    for (const auto& c : { Case { 100.0f, 0.5f }, Case { 257.0f, 0.25f }, Case { 1000.0f, 0.0f } })
    {
        SCOPED_TRACE (c.delay);
        StereoEcho echo;
        prepareSteady (echo, c.delay, c.feedback);
        const auto out = run (echo, impulse (3200));
        const auto d = (int) c.delay;

        EXPECT_EQ (firstNonZero (out.left), d);
        EXPECT_EQ (firstNonZero (out.right), d);
        EXPECT_FLOAT_EQ (out.left[(size_t) d], 1.0f);
        EXPECT_FLOAT_EQ (out.right[(size_t) d], 0.5f);
        EXPECT_FLOAT_EQ (out.left[(size_t) (2 * d + 1)], c.feedback);
        EXPECT_FLOAT_EQ (out.right[(size_t) (2 * d + 1)], 0.5f * c.feedback);
        EXPECT_FLOAT_EQ (out.left[(size_t) (3 * d + 2)], c.feedback * c.feedback);
        for (auto silent : { d + 1, 2 * d, 2 * d + 2 })
            EXPECT_EQ (out.left[(size_t) silent], 0.0f) << silent;
    }
}

// The delay is held to the two seconds the line was prepared for.
TEST (StereoEcho, DelayIsHeldToTwoSeconds)
{
    StereoEcho echo;
    prepareSteady (echo, 10.0f * (float) rate, 0.0f);
    EXPECT_EQ (echo.getMaximumDelay(), 2.0f * (float) rate);
    const auto out = run (echo, impulse (2 * (int) rate + 100));
    EXPECT_EQ (firstNonZero (out.left), 2 * (int) rate);
}

// With no wet share the echo hands its input back; setters work without another call.
TEST (StereoEcho, DryWhenTheWetShareIsZero)
{
    StereoEcho echo;
    prepareSteady (echo, 50.0f, 0.5f);
    echo.setWetProportion (0.0f);
    echo.prepare ({ rate, (juce::uint32) maxBlock, 2 });
    const auto input = impulse (400, 0.8f, -0.3f);
    const auto out = run (echo, input);
    EXPECT_EQ (out.left, input.left);
    EXPECT_EQ (out.right, input.right);
}

// A new delay glides there over a tenth of a second instead of jumping (which would click).
TEST (StereoEcho, DelayChangesGlide)
{
    StereoEcho echo;
    prepareSteady (echo, 100.0f, 0.0f);
    echo.setDelay (500.0f);

    // A steady tone through a gliding delay comes out lower in pitch while the glide lasts:
    // a ramp pushed through it shows up stretched, as steps less than the input's.
    Stereo ramp { std::vector<float> (2000), std::vector<float> (2000) };
    for (size_t i = 0; i < ramp.left.size(); ++i)
        ramp.left[i] = ramp.right[i] = 0.001f * (float) i;
    const auto out = run (echo, ramp);

    const auto glideEnd = (int) (0.1 * rate);
    for (int i = 250; i < glideEnd - 10; i += 50)
        EXPECT_NEAR (out.left[(size_t) i + 1] - out.left[(size_t) i], 0.001f * (1.0f - 400.0f / (float) glideEnd), 1.0e-5f) << i;
    EXPECT_NEAR (out.left[(size_t) glideEnd + 600] - out.left[(size_t) glideEnd + 599], 0.001f, 1.0e-5f);
}

// Cutting the signal into other blocks changes nothing: every glide, sweep and feedback sample
// carries over a block's edge.
TEST (StereoEcho, BlockSizesDoNotChangeTheOutput)
{
    Stereo noise { std::vector<float> (6000), std::vector<float> (6000) };
    juce::Random random (7);
    for (size_t i = 0; i < 3000; ++i)
    {
        noise.left[i] = random.nextFloat() - 0.5f;
        noise.right[i] = random.nextFloat() - 0.5f;
    }

    auto render = [&] (std::vector<int> sizes)
    {
        StereoEcho echo;
        echo.setDelay (300.0f);
        echo.setFeedback (0.6f);
        echo.setModDepth (1.0f);
        echo.setModRate (3.0f);
        echo.setWetProportion (0.4f);
        echo.prepare ({ rate, (juce::uint32) maxBlock, 2 });
        echo.setDelay (900.0f);
        echo.setWetProportion (0.7f);
        return run (echo, noise, sizes);
    };

    const auto whole = render ({ maxBlock });
    const auto cut = render ({ 1, 31, 128, 7, 64, 2 });
    EXPECT_EQ (whole.left, cut.left);
    EXPECT_EQ (whole.right, cut.right);
}

// Reset forgets the line and the feedback: silence then comes out silent.
TEST (StereoEcho, ResetClearsTheLineAndTheFeedbackMemory)
{
    StereoEcho echo;
    prepareSteady (echo, 100.0f, 0.9f);
    run (echo, impulse (150));
    echo.reset();
    const auto out = run (echo, Stereo { std::vector<float> (1000), std::vector<float> (1000) });
    EXPECT_EQ (firstNonZero (out.left), -1);
    EXPECT_EQ (firstNonZero (out.right), -1);
}
