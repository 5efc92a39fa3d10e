#include "framework/processor/IntegerDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
struct DelayChange
{
    int blockLength, delay;
};
} // namespace

// The ring must give exactly what the library's line gives, sample for sample, through delay
// changes (longer ones read history from before the change), blocks longer than the ring,
// the ring's wrap, and a delay of 0; in place or into another buffer.
TEST (IntegerDelayLine, MatchesTheLibraryLineThroughDelayChanges)
{
    constexpr int maximum = 240;
    const DelayChange schedule[] = { { 64, 0 }, { 100, 7 }, { 512, 240 }, { 3, 239 }, { 300, 1 }, { 97, 120 },
                                     { 1, 0 }, { 255, 255 /* clamped to 240 */ }, { 600, 33 } };

    for (const bool inPlace : { false, true })
    {
        SCOPED_TRACE (inPlace ? "in place" : "into another buffer");
        IntegerDelayLine ring (maximum);
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> reference (maximum);
        reference.prepare ({ 48000.0, 1024, 2 });

        std::mt19937 generator (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        int compared = 0;

        for (const auto& change : schedule)
        {
            ring.setDelay (change.delay);
            reference.setDelay ((float) std::min (change.delay, maximum));
            EXPECT_EQ (ring.getDelay(), std::min (change.delay, maximum));

            std::vector<float> left ((size_t) change.blockLength), right ((size_t) change.blockLength);
            for (size_t i = 0; i < left.size(); ++i)
                left[i] = noise (generator), right[i] = noise (generator);

            std::vector<float> expectedLeft (left.size()), expectedRight (right.size());
            for (size_t i = 0; i < left.size(); ++i)
            {
                reference.pushSample (0, left[i]);
                expectedLeft[i] = reference.popSample (0);
                reference.pushSample (1, right[i]);
                expectedRight[i] = reference.popSample (1);
            }

            std::vector<float> outLeft (left.size()), outRight (right.size());
            const float* inputs[] = { left.data(), right.data() };
            float* outputs[] = { inPlace ? left.data() : outLeft.data(), inPlace ? right.data() : outRight.data() };
            ring.process (inputs, outputs, change.blockLength);

            for (size_t i = 0; i < left.size(); ++i, ++compared)
            {
                ASSERT_EQ (outputs[0][i], expectedLeft[i]) << "delay " << change.delay << " sample " << i;
                ASSERT_EQ (outputs[1][i], expectedRight[i]) << "delay " << change.delay << " sample " << i;
            }
        }
        EXPECT_GT (compared, 1500);
    }
}

// The bypass line only listens while the effect runs; switching to it must continue the
// line as if it had been read all along, and a reset forgets everything.
TEST (IntegerDelayLine, ListeningKeepsTheHistoryAndResetClearsIt)
{
    IntegerDelayLine ring (16);
    ring.setDelay (5);

    std::vector<float> ramp (20);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i + 1.0f;
    const float* inputs[] = { ramp.data(), ramp.data() };
    ring.process (inputs, nullptr, 20);

    std::vector<float> next (3, 100.0f), left (3), right (3);
    const float* nextInputs[] = { next.data(), next.data() };
    float* outputs[] = { left.data(), right.data() };
    ring.process (nextInputs, outputs, 3);
    EXPECT_EQ (left, (std::vector<float> { 16.0f, 17.0f, 18.0f }));
    EXPECT_EQ (right, left);

    ring.reset();
    ring.process (nextInputs, outputs, 3);
    EXPECT_EQ (left, (std::vector<float> { 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ (ring.getDelay(), 5);
}
